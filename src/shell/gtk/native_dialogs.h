#pragma once
// The native file and folder dialogs, shown modal to the window on the main thread for callers
// on other threads, which block until the user answers. Responsible for the dialogs' lifetime:
// closeAll() answers "cancelled" to every caller still waiting, so no call thread is left
// blocked when the window goes away. Not responsible for what a choice is used for.

#include <gtk/gtk.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "shell/shell.h"
#include "support/result.h"

namespace tamrok::shell::gtk {

class NativeDialogs {
 public:
  // `parent` must stay alive until closeAll() (main thread).
  explicit NativeDialogs(GtkWindow* parent) : parent_(parent) {}
  ~NativeDialogs();
  NativeDialogs(const NativeDialogs&) = delete;
  NativeDialogs& operator=(const NativeDialogs&) = delete;

  // Any thread but the main one; blocks until answered or closeAll().
  Result<DialogChoice> show(const DialogRequest& request);

  // Main thread: cancels the open dialogs and every later request. True when a dialog was on
  // screen: GTK 3's file chooser then still has lookups in flight whose answers assert on the
  // destroyed chooser (gtkpathbar), so the main loop must not turn again afterwards.
  bool closeAll();
  // Main thread: after closeAll(), shows later requests modal to `parent` (a window opened
  // again), which must stay alive until the next closeAll().
  void reopen(GtkWindow* parent);

 private:
  struct Pending;
  void open(std::uint64_t id);  // main thread
  void finish(std::uint64_t id, Result<DialogChoice> answer);

  GtkWindow* parent_;  // main thread only
  std::mutex mutex_;
  bool closed_ = false;                                     // guarded by mutex_
  std::uint64_t nextId_ = 1;                                // guarded by mutex_
  std::map<std::uint64_t, std::shared_ptr<Pending>> open_;  // guarded by mutex_
};

}  // namespace tamrok::shell::gtk
