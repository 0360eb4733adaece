#pragma once
// The wire form of a realtime message: one compact JSON object per text frame, members in
// the order type, from, to, payload ("to" and "payload" left out when empty, the payload
// carried as its own JSON value). Decoding follows the record rules of the rest of the
// client: keys match without regard to letter case, the later of two keys wins, a JSON null
// leaves a member empty, and anything after the object fails. This file does not decide what
// a message means (dispatch.h) nor where it goes (ws_client.h).

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "realtime/message.h"

namespace tamrok::realtime {

// A message read from the wire, with its payload already parsed (nullopt: no payload).
struct DecodedMessage {
  Message message;
  std::optional<json::Value> payload;
};

// Compact JSON for the wire, or nullopt when the message cannot be written: a payload that is
// not one valid JSON value, or a text that is not UTF-8. The payload's own spelling (member
// order, numbers) is kept; only white space goes and <, >, & are escaped as everywhere else.
std::optional<std::string> encodeMessage(const Message& message);

// nullopt when `bytes` is not exactly one JSON value, the value is neither an object nor null,
// or "type", "from" or "to" holds something other than a string or null.
std::optional<DecodedMessage> decodeMessage(std::string_view bytes);

// The message as the page receives it in "ws-message": "type" and "from" always, "to" and
// "payload" only when present, the payload as its JSON value.
json::Value messageForPage(const DecodedMessage& decoded);

}  // namespace tamrok::realtime
