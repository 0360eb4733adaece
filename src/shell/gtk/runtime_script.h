#pragma once
// The script the window injects before the page's own so that `window.tamrok` exists when the
// page starts, speaking to the process through WebKit's script message handlers:
//   "tamrok"       calls, as devhost call frames: {"id": N, "method": NAME, "args": [...]}
//   "tamrokShell"  shell notices: {"kind": "ready"}, {"kind": "drop"}, {"kind": "firstFrame"}
// and receiving events, answers and file drops through window.__tamrokDeliver(frame), where
// frame is one entry or an array of them, in order. Responsible for the page side only; the
// part both shells share is shell/page_runtime.h, this is the window's transport.

#include <string>
#include <string_view>

namespace tamrok::shell::gtk {

inline constexpr std::string_view kCallHandler = "tamrok";
inline constexpr std::string_view kShellHandler = "tamrokShell";
// Internal event that carries dropped paths to onFileDrop() handlers only.
inline constexpr std::string_view kFileDropEvent = "tamrok.fileDrop";

// `reportFirstFrame`: post {"kind": "firstFrame"} once the loaded page has painted (benchmarks).
std::string runtimeScript(bool reportFirstFrame);

}  // namespace tamrok::shell::gtk
