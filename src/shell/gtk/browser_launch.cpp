#include "shell/gtk/browser_launch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>

#include <memory>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/render_settings.h"
#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
void startsWithCleanSignals(gpointer) {
  struct sigaction dflt {};
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  ::sigaction(SIGINT, &dflt, nullptr);
  ::sigaction(SIGTERM, &dflt, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The desktop entry that handles `scheme`, or null: asked by scheme, then by the scheme's
// content type, so that the launch below (which clears the child's signal mask) is used
// wherever an entry can be found at all.
GAppInfo* schemeHandler(const char* scheme) {
  if (GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme)) return app;
  std::string type = std::string("x-scheme-handler/") + scheme;
  return g_app_info_get_default_for_type(type.c_str(), FALSE);
}

}  // namespace

void launchBrowser(const std::string& url) {
  GError* error = nullptr;
  std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(url.c_str()));
  GObjectPtr<GAppInfo> app(scheme ? schemeHandler(scheme.get()) : nullptr);
  bool launched = false;
  const char* via = "desktop entry";
  auto context = userLaunchContext();
  if (app && G_IS_DESKTOP_APP_INFO(app.get())) {
    GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
    launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), &uris, context.get(), G_SPAWN_SEARCH_PATH,
        startsWithCleanSignals, nullptr, nullptr, nullptr, &error);
  } else {
    // Not a desktop entry (rare): GIO's own launch, without the clean-up.
    via = "gio default";
    launched = g_app_info_launch_default_for_uri(url.c_str(), context.get(), &error);
  }
  if (!launched) {
    log::warn("cannot open the browser", {{"error", error ? error->message : "no handler"}});
  } else {
    log::info("browser opened", {{"via", via}});
  }
  if (error) g_error_free(error);
}

}  // namespace tamrok::shell::gtk
