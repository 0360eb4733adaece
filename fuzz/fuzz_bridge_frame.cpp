// Frames from the page through the bridge: reading a call and checking its arguments against
// the binding table must never crash, and every frame gets an answer that is one JSON object
// carrying the call's id. No operation is called here.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "app/bindings/bindings.h"
#include "json/value.h"
#include "shell/bridge_protocol.h"

namespace {

void checkAnswer(const std::string& frame, const tamrok::json::Value& id) {
  auto parsed = tamrok::json::Value::parse(frame, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id")) std::abort();
  if (parsed["id"] != id) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto frame = tamrok::shell::parseCallFrame(text);
  if (auto* rejected = std::get_if<tamrok::shell::RejectedFrame>(&frame)) {
    if (rejected->error.empty()) std::abort();
    if (!rejected->id.is_null() && !rejected->id.is_number()) std::abort();
    checkAnswer(tamrok::shell::errorFrame(rejected->id, rejected->error), rejected->id);
    return 0;
  }
  const auto& call = std::get<tamrok::shell::BridgeCall>(frame);
  if (!call.id.is_number() || !call.args.is_array()) std::abort();
  const tamrok::Binding* binding = tamrok::findBinding(call.method);
  if (!binding) {
    checkAnswer(tamrok::shell::errorFrame(call.id, "unknown method: " + call.method), call.id);
    return 0;
  }
  auto checked = tamrok::checkArguments(*binding, call.args);
  if (!checked) {
    if (checked.error().text.empty()) std::abort();
    checkAnswer(tamrok::shell::errorFrame(call.id, checked.error().text), call.id);
    return 0;
  }
  // Arguments that pass must be readable the way the operations read them.
  if (call.args.size() != binding->args.size()) std::abort();
  for (std::size_t i = 0; i < binding->args.size(); ++i) {
    const auto& arg = call.args[i];
    switch (binding->args[i]) {
      case tamrok::ArgType::String:
        (void)arg.get<std::string>();
        break;
      case tamrok::ArgType::Integer:
        (void)arg.get<std::int64_t>();
        break;
      case tamrok::ArgType::Array:
        if (!arg.is_array() && !arg.is_null()) std::abort();
        break;
    }
  }
  checkAnswer(tamrok::shell::resultFrame(call.id, call.args), call.id);
  return 0;
}
