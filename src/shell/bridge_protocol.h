#pragma once
// The JSON frames of the bridge, the same in both shells (the devhost's WebSocket, the window's
// script messages and evaluations): reading a call, writing an answer, writing events.
// Responsible only for the JSON shape of frames; it neither calls operations nor knows who is
// connected. Every writer produces compact JSON and never throws on text that is not valid
// UTF-8 (such bytes become U+FFFD), because paths and service data can carry anything.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.h"

namespace tamrok::shell {

// A well-formed call: numeric id, method name, and the arguments as a JSON array.
struct BridgeCall {
  json::Value id;
  std::string method;
  json::Value args = json::Value::array();
};

// A frame that cannot be called. `id` is the frame's id when it had a numeric one, else null,
// so the page can still match the error to its call when only the rest was wrong.
struct RejectedFrame {
  json::Value id;
  std::string error;
};

std::variant<BridgeCall, RejectedFrame> parseCallFrame(std::string_view text);

// {"id": ID, "result": VALUE}
std::string resultFrame(const json::Value& id, const json::Value& result);
// {"id": ID, "error": "TEXT"}
std::string errorFrame(const json::Value& id, std::string_view text);

// One event as a JSON object: {"event": NAME, "payload": VALUE}, with no "payload" key at all
// when the event has none (null is a payload and is written).
std::string eventObject(std::string_view name, const std::optional<json::Value>& payload);

// A frame for events already written by eventObject(), oldest first: the object itself when
// there is one, a JSON array of them when there are several. `objects` must not be empty.
std::string eventFrame(const std::vector<std::string>& objects);

// Compact JSON with invalid UTF-8 replaced rather than thrown on.
std::string dumpCompact(const json::Value& value);

}  // namespace tamrok::shell
