/*
 * Turns the page's call text into a BridgeCall and builds the JSON texts that go back: result,
 * error and event frames. A bad call comes back as a RejectedFrame, with the numeric id where one
 * was found, so an answer can still be matched to its call.
 */
#include "shell/bridge_protocol.h"

namespace tamrok::shell {

std::string dumpCompact(const json::Value& value) {
  // Indent -1 keeps the text on one line. Invalid UTF-8 is replaced, as the default handler would
  // throw.
  return value.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

std::variant<BridgeCall, RejectedFrame> parseCallFrame(std::string_view text) {
  // Parse without exceptions: a page (or a test) sending garbage is an ordinary event here.
  json::Value frame = json::Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (frame.is_discarded()) return RejectedFrame{nullptr, "invalid call frame: not json"};
  if (!frame.is_object()) return RejectedFrame{nullptr, "invalid call frame: not an object"};

  auto id = frame.find("id");
  if (id == frame.end() || !id->is_number()) {
    return RejectedFrame{nullptr, "invalid call frame: missing numeric id"};
  }
  auto method = frame.find("method");
  if (method == frame.end() || !method->is_string()) {
    // The id is known from here on, so rejections carry it instead of null.
    return RejectedFrame{*id, "invalid call frame: missing method name"};
  }
  BridgeCall call{*id, method->get<std::string>(), json::Value::array()};
  // An absent "args" is a call without arguments; an explicit non-array is a mistake.
  if (auto args = frame.find("args"); args != frame.end()) {
    if (!args->is_array()) return RejectedFrame{*id, "invalid call frame: args must be an array"};
    call.args = std::move(*args);
  }
  return call;
}

std::string resultFrame(const json::Value& id, const json::Value& result) {
  json::Value frame = json::Value::object();
  frame["id"] = id;
  frame["result"] = result;
  return dumpCompact(frame);
}

std::string errorFrame(const json::Value& id, std::string_view text) {
  json::Value frame = json::Value::object();
  frame["id"] = id;
  frame["error"] = std::string(text);
  return dumpCompact(frame);
}

std::string eventObject(std::string_view name, const std::optional<json::Value>& payload) {
  json::Value object = json::Value::object();
  object["event"] = std::string(name);
  // nullopt leaves the key out; a JSON null is written as "payload":null.
  if (payload) object["payload"] = *payload;
  return dumpCompact(object);
}

std::string eventFrame(const std::vector<std::string>& objects) {
  // A lone event goes out bare, without brackets, so a receiver must accept both forms; an empty
  // list gives [].
  if (objects.size() == 1) return objects.front();
  // Room for two brackets and the commas, one byte more than needed: objects of 10 and 20 bytes
  // reserve 34 and fill 33.
  std::size_t size = 2 + objects.size();
  for (const auto& o : objects) size += o.size();
  std::string frame;
  frame.reserve(size);
  frame += '[';
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) frame += ',';
    frame += objects[i];
  }
  frame += ']';
  return frame;
}

}  // namespace tamrok::shell
