/*
 * Turns a measurement of the running transfers into two desktop signs, an inhibitor and a launcher
 * entry. changed() merges bursts into one delayed refresh() on the main thread; refresh()
 * measures, then passes the same figures to inhibit() and updateLauncher(). Each of those compares
 * with what it last did and returns early when nothing differs, so calling refresh() often is
 * cheap.
 */
#include "shell/gtk/transfer_watch.h"

#include <cmath>
#include <string>

#include "shell/gtk/main_thread.h"
#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

constexpr const char* kInhibitReason = "Transferring files";
// The desktop entry the launcher's entry is matched to.
constexpr const char* kLauncherApp = "application://tamrok.desktop";
constexpr const char* kLauncherPath = "/app/tamrok/Tamrok";

}  // namespace

// Ownership by a shared_ptr is required, since changed() calls weak_from_this().
std::shared_ptr<TransferWatch> TransferWatch::create(GtkApplication* application, Measure measure) {
  return std::make_shared<TransferWatch>(Key{}, application, std::move(measure));
}

TransferWatch::~TransferWatch() {
  // Main thread, at the end of the process: the session forgets the inhibitor with the
  // process in any case, but a shell opened again in tests must not inherit it.
  inhibit(false);
}

void TransferWatch::changed() {
  // The first caller queues the refresh; later ones return here until it starts, as it will
  // measure their change too.
  if (scheduled_.exchange(true)) return;
  std::weak_ptr<TransferWatch> weak = weak_from_this();
  runOnMainThreadAfter(kSettleMs, [weak] {
    if (auto self = weak.lock()) {
      // Cleared before measuring: a change that arrives during refresh() then queues another one
      // instead of being lost.
      self->scheduled_.store(false);
      self->refresh();
    }
  });
}

TransferActivity TransferWatch::refresh() {
  const TransferActivity activity = measure_();
  inhibit(activity.running > 0);
  updateLauncher(activity);
  return activity;
}

void TransferWatch::inhibit(bool on) {
  // A cookie of 0 means nothing is held, so after a refused request the next refresh with
  // transfers running asks again.
  if (application_ == nullptr || on == (cookie_ != 0)) return;
  if (on) {
    // window_ is read only here, so a later setWindow() does not alter an inhibitor already held.
    cookie_ = gtk_application_inhibit(
        application_, window_,
        static_cast<GtkApplicationInhibitFlags>(GTK_APPLICATION_INHIBIT_SUSPEND |
                                                GTK_APPLICATION_INHIBIT_LOGOUT),
        kInhibitReason);
    // 0: the session offers no way to inhibit (no session manager on the bus); nothing to hold.
    log::info("transfers running: suspend inhibited", {{"held", cookie_ != 0 ? "yes" : "no"}});
  } else {
    gtk_application_uninhibit(application_, cookie_);
    cookie_ = 0;
    log::info("no transfer running: suspend allowed again");
  }
}

void TransferWatch::updateLauncher(const TransferActivity& activity) {
  // Idle is -1, which keeps it apart from a running transfer at 0 percent.
  const int percent =
      activity.running > 0 ? static_cast<int>(std::lround(activity.fraction() * 100)) : -1;
  // Whole percents limit the traffic: 0.421 and 0.424 both round to 42 and send one signal, while
  // 0.426 gives 43 and sends another.
  if (activity.running == shownRunning_ && percent == shownPercent_) return;
  shownRunning_ = activity.running;
  shownPercent_ = percent;
  if (application_ == nullptr) return;
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  if (bus == nullptr) return;
  const bool visible = activity.running > 0;
  // Filled only after the early returns, because g_variant_new() below is what consumes the
  // builder.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "progress",
                        g_variant_new_double(visible ? percent / 100.0 : 0.0));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(activity.running));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(
          bus, nullptr, kLauncherPath, "com.canonical.Unity.LauncherEntry", "Update",
          g_variant_new("(sa{sv})", kLauncherApp, &properties), &error)) {
    log::warn("cannot update the launcher entry", {{"error", error ? error->message : ""}});
    g_clear_error(&error);
  }
}

}  // namespace tamrok::shell::gtk
