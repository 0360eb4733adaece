#pragma once
// How the window's web view renders: the hardware acceleration policy, chosen by measurement
// (see the README's window benchmark). The page is a handful of flat screens with small CSS
// transitions; painting them on the CPU into the window starts sooner and keeps no GL
// compositing buffers or GPU process state, so acceleration is off unless the user asks for it
// with TAMROK_WEBVIEW_ACCELERATION=always (or on-demand, WebKit's own default).
// Not responsible for the cache model or anything else of the context (gtk_shell.cpp).

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace tamrok::shell::gtk {

inline constexpr const char* kAccelerationVariable = "TAMROK_WEBVIEW_ACCELERATION";

// The policy a value of TAMROK_WEBVIEW_ACCELERATION names; no value for anything else.
std::optional<WebKitHardwareAccelerationPolicy> accelerationPolicyNamed(std::string_view name);

// Applies the rendering settings to `settings` before the view is made from them.
void applyRenderSettings(WebKitSettings* settings);

}  // namespace tamrok::shell::gtk
