#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <memory>
#include <utility>

namespace tamrok::shell::gtk {
namespace {

using Work = std::function<void()>;

gboolean runOnce(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data) {
  // Reclaims the closure released by schedule(): ownership passes through GLib and back here.
  std::unique_ptr<Work>(static_cast<Work*>(data));
}

}  // namespace

void runOnMainThreadAfter(unsigned delayMs, std::function<void()> work) {
  auto owned = std::make_unique<Work>(std::move(work));
  // g_timeout_add_full attaches to the default context, which the main thread iterates; it is
  // safe from any thread and wakes the loop up.
  g_timeout_add_full(G_PRIORITY_DEFAULT, delayMs, runOnce, owned.release(), destroyWork);
}

void runOnMainThread(std::function<void()> work) { runOnMainThreadAfter(0, std::move(work)); }

}  // namespace tamrok::shell::gtk
