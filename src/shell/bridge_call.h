#pragma once
// Runs one call from the page against App and writes its answer frame, the same way in every
// shell. Not responsible for the thread it runs on nor for how the answer travels back.

#include <string>

#include "shell/bridge_protocol.h"

namespace tamrok {
class App;
}

namespace tamrok::shell {

// {"id": ID, "result": V} or {"id": ID, "error": "text"}. Never throws: an exception escaping
// an operation becomes the error "internal error: WHAT".
std::string answerCall(App& app, const BridgeCall& call);

}  // namespace tamrok::shell
