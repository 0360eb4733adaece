/*
 * Answers whether bubblewrap works here by running it once with a harmless command and keeping the
 * result for the life of the process.
 */
#include "shell/gtk/web_sandbox.h"

#include <glib.h>

#include <string>

#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

bool tryBubblewrap() {
  // The command itself does nothing, so the exit status tells whether the sandbox could be set up.
  const char* argv[] = {"bwrap", "--ro-bind", "/", "/", "true", nullptr};
  gint status = 0;
  GError* error = nullptr;
  // Its output says why it failed; the log says only that it did.
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (!spawned) {
    log::warn("the web view runs without its sandbox: bubblewrap cannot be started",
              {{"error", error ? error->message : ""}});
    g_clear_error(&error);
    return false;
  }
  // This is a raw wait status, not an exit code: an exit with 1 is logged as 256.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    log::warn("the web view runs without its sandbox: bubblewrap cannot make its namespaces here",
              {{"status", std::to_string(status)}});
    return false;
  }
  log::info("the web view runs in its sandbox");
  return true;
}

}  // namespace

bool webSandboxWorks() {
  // A static local is initialised once even when threads race; the others wait for the trial to
  // end.
  static const bool works = tryBubblewrap();
  return works;
}

}  // namespace tamrok::shell::gtk
