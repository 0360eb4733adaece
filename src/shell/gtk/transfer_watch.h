#pragma once
// What the desktop is told while this client moves files (shell/transfer_activity.h): an
// inhibitor of suspend and logout ("Transferring files") held while any upload or download
// runs and released when the last one ends, and the launcher's progress and count
// (com.canonical.Unity.LauncherEntry "Update", read by docks and task bars), hidden again when
// nothing runs. Not responsible for the transfers nor for the question when the window closes.
//
// Threads: changed() from any thread; everything else on the main thread. The work changed()
// asks for runs on the main thread's loop, through a weak reference, so none runs after this
// object is gone. Without a registered application (no session bus) it measures and does
// nothing else.

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>

#include "shell/transfer_activity.h"

namespace tamrok::shell::gtk {

class TransferWatch : public std::enable_shared_from_this<TransferWatch> {
 public:
  using Measure = std::function<TransferActivity()>;

  // `application` may be null; `measure` runs on the main thread.
  static std::shared_ptr<TransferWatch> create(GtkApplication* application, Measure measure);
  ~TransferWatch();
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // Any thread: the transfers may have changed; the desktop hears of it within kSettle.
  void changed();
  // Main thread: measures now and tells the desktop; returns what it measured.
  TransferActivity refresh();
  // Main thread: the window the inhibitor names (null when none is open).
  void setWindow(GtkWindow* window) { window_ = window; }

 private:
  struct Key {};

 public:
  TransferWatch(Key, GtkApplication* application, Measure measure)
      : application_(application), measure_(std::move(measure)) {}

 private:
  // Progress comes several times a second; the desktop needs it no more often than this.
  static constexpr unsigned kSettleMs = 250;

  void inhibit(bool on);
  void updateLauncher(const TransferActivity& activity);

  GtkApplication* application_;  // not owned; outlives this object (the desktop application)
  Measure measure_;
  GtkWindow* window_ = nullptr;  // not owned
  guint cookie_ = 0;             // the inhibitor held, 0 for none
  int shownRunning_ = 0;         // what the launcher was last told
  int shownPercent_ = -1;
  std::atomic<bool> scheduled_ = false;  // a refresh is queued on the main thread
};

}  // namespace tamrok::shell::gtk
