#pragma once
// The page side of the bridge, one script for both shells: it defines `window.tamrok`
// (call, on, onFileDrop) before the page's own script runs, keeps the calls waiting for their
// answers, and hands events to their listeners. How frames travel is the shell's part, given
// as a transport: the window's uses WebKit's script message handlers, the devhost's a
// WebSocket (shell/gtk/runtime_script.h, shell/devhost/runtime_script.h).
//
// A transport is the body of a JavaScript function called with (deliver, rejectPending):
//   deliver(frame)        hands an incoming frame (one entry or an array of them) to the page;
//   rejectPending(text)   fails every call still waiting for its answer with `text`.
// It returns null when the page is not in its shell (no bridge is then defined), or an object
// { send(text): hands a call frame over, start(): optional, runs once window.tamrok exists }.
//
// ES2017, no build step: the script runs as written at document start.

#include <string>
#include <string_view>

namespace tamrok::shell {

// The whole runtime script with `transport` inside. `fileDropEvent` names the internal event
// whose payload goes to onFileDrop() handlers only; tamrok.on() never sees it.
std::string pageRuntime(std::string_view transport, std::string_view fileDropEvent);

}  // namespace tamrok::shell
