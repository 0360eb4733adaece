#pragma once
// The script the devhost puts into the page so that `window.tamrok` exists before the page's
// own module runs, speaking the bridge WebSocket instead of a native message channel.
// Responsible for the page side of the wire only; the page's own bridge module wraps it.

#include <string>
#include <string_view>

namespace tamrok::shell::devhost {

// Name of the internal event that carries "devhost.dropFiles" to the page. The runtime hands
// it to onFileDrop() handlers only; tamrok.on() never sees it.
inline constexpr std::string_view kFileDropEvent = "devhost.fileDrop";

// A classic inline <script> element defining window.tamrok for this token.
std::string runtimeScriptTag(std::string_view token);

// `html` with `tag` as the first thing inside <head> (after the opening tag). Without a <head>
// it goes right after <html ...>, then after <!doctype ...>, else at the very start.
std::string injectIntoHead(std::string_view html, std::string_view tag);

}  // namespace tamrok::shell::devhost
