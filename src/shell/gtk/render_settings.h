#pragma once
// How the window's web view renders, chosen by measurement (docs/benchmarks.md, the window's figures).
// The page is a handful of flat screens with small CSS transitions. Painting them on the CPU
// into shared memory starts sooner and keeps no GL state: with GL compositing (WebKit's
// default) every process of the tree maps Mesa and its LLVM (software GL on a machine without
// a GPU) and the web process keeps compositing buffers, about 80 MiB of proportional set size
// in all. So acceleration is off unless the user asks for it with
// TAMROK_WEBVIEW_ACCELERATION=on-demand (WebKit's own default) or always.
// Not responsible for the cache model or anything else of the context (gtk_shell.cpp).

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

inline constexpr const char* kAccelerationVariable = "TAMROK_WEBVIEW_ACCELERATION";

// The policy a value of TAMROK_WEBVIEW_ACCELERATION names; no value for anything else.
std::optional<WebKitHardwareAccelerationPolicy> accelerationPolicyNamed(std::string_view name);

// The policy in force: the variable's, else never.
WebKitHardwareAccelerationPolicy chosenAccelerationPolicy();

// Before GTK and WebKit start (the variables are read once, by the web and network processes
// too, which inherit them): without acceleration, WebKit is told to paint without GL at all,
// GTK not to set up GL, and this process keeps no EGL display of its own. Variables the user
// set are left as they are. Main thread, before any other thread reads the environment.
void applyRenderEnvironment();

// A launch context for programs this process starts for the user (the browser, the file
// manager): the environment as the user gave it, without the variables set above, so that
// those programs render as they always do.
GObjectPtr<GAppLaunchContext> userLaunchContext();

// Applies the rendering settings to `settings` before the view is made from them.
void applyRenderSettings(WebKitSettings* settings);

}  // namespace tamrok::shell::gtk
