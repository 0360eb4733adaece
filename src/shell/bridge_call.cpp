#include "shell/bridge_call.h"

#include <fmt/format.h>

#include <exception>

#include "app/bindings/bindings.h"

namespace tamrok::shell {

std::string answerCall(App& app, const BridgeCall& call) {
  try {
    auto result = callBound(app, call.method, call.args);
    return result ? resultFrame(call.id, result.value()) : errorFrame(call.id, result.error().text);
  } catch (const std::exception& e) {
    // An escaping exception would end the process from a call thread; the page gets the text.
    return errorFrame(call.id, fmt::format("internal error: {}", e.what()));
  }
}

}  // namespace tamrok::shell
