#include "shell/gtk/render_settings.h"

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The variables this process set (never one the user set), for userLaunchContext().
std::vector<const char*>& variablesSetHere() {
  static std::vector<const char*> names;
  return names;
}

// Sets `name` unless the environment already has it (a value the user set wins).
void setUnlessPresent(const char* name, const char* value) {
  if (std::getenv(name) != nullptr) return;
  ::setenv(name, value, 1);
  variablesSetHere().push_back(name);
}

bool isOne(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

// WebKit's switches as they stand: compositing and the DMA-BUF renderer off, neither forced.
bool paintsOnCpuOnly() {
  return isOne("WEBKIT_DISABLE_COMPOSITING_MODE") && isOne("WEBKIT_DISABLE_DMABUF_RENDERER") &&
         !isSet("WEBKIT_FORCE_COMPOSITING_MODE") && !isSet("WEBKIT_FORCE_DMABUF_RENDERER");
}

// The window process itself never draws with GL when the web view paints on the CPU: the web
// process paints into shared memory and GTK copies it with cairo. Yet WebKit opens an EGL
// display in this process when it starts the web process, and with Mesa that loads the whole
// driver with its LLVM (about 20 MiB of memory and tens of milliseconds). The GL dispatch
// library (libglvnd) reads its list of vendor libraries once, on the first EGL call: asking it
// for its client extensions while that list is empty leaves this process without any EGL
// vendor, so WebKit's display stays closed here. The variable is taken back at once, so the
// web process, which does need an EGL display even to paint on the CPU, starts with the
// environment as it was.
void keepEglOutOfThisProcess() {
  constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
  if (isSet(kVendorFiles) || isSet("__EGL_VENDOR_LIBRARY_DIRS")) return;
  // Already loaded (WebKit links it); RTLD_NOLOAD never loads it for this alone.
  void* egl = ::dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (egl == nullptr) return;
  using QueryString = const char* (*)(void* display, int name);
  constexpr int kEglExtensions = 0x3055;
  if (auto query = reinterpret_cast<QueryString>(::dlsym(egl, "eglQueryString"))) {
    ::setenv(kVendorFiles, "/dev/null", 1);
    query(nullptr, kEglExtensions);  // EGL_NO_DISPLAY: loads the (empty) vendor list
    ::unsetenv(kVendorFiles);
  }
  ::dlclose(egl);
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> accelerationPolicyNamed(std::string_view name) {
  if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return std::nullopt;
}

WebKitHardwareAccelerationPolicy chosenAccelerationPolicy() {
  const char* value = std::getenv(kAccelerationVariable);
  if (value && *value) {
    if (auto named = accelerationPolicyNamed(value)) return *named;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void applyRenderEnvironment() {
  if (const char* value = std::getenv(kAccelerationVariable);
      value && *value && !accelerationPolicyNamed(value)) {
    log::warn("unknown web view acceleration, using never",
              {{"variable", kAccelerationVariable}, {"value", value}});
  }
  if (chosenAccelerationPolicy() != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) return;
  setUnlessPresent("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  setUnlessPresent("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  // GTK's X11 backend otherwise loads GLX and the GL driver while it opens the display, only
  // to pick a visual for GL drawing that nothing in this window does.
  setUnlessPresent("GDK_GL", "disable");
  // Only when WebKit paints on the CPU for certain: a user who forced compositing or the
  // DMA-BUF renderer back on needs GL in this process to show the page.
  if (paintsOnCpuOnly()) keepEglOutOfThisProcess();
}

GObjectPtr<GAppLaunchContext> userLaunchContext() {
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (const char* name : variablesSetHere()) g_app_launch_context_unsetenv(context.get(), name);
  return context;
}

void applyRenderSettings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, chosenAccelerationPolicy());
}

}  // namespace tamrok::shell::gtk
