#pragma once
// Catches SIGINT and SIGTERM for the whole process without blocking them anywhere: whichever
// thread a signal lands on, a handler writes one byte to a pipe (the self-pipe), and the
// watch's own thread reads it and runs the current action there, outside the handler. Since
// nothing is blocked, every thread and every child process (a browser, WebKit's helpers)
// keeps an empty blocked mask; a child's exec resets the handler to the default action.
//
// Responsible for turning a signal into a call on an ordinary thread, nothing else: what the
// action does (end the shell's loop) is the caller's business, and the process then ends by
// the same path as when its window closes. A signal that comes before the first action is set
// (the process is still starting) is kept, and the first action set runs for it; after
// clearAction() signals are ignored (the process is already ending).
//
// Lifetime: one SignalWatch at a time. The destructor stops and joins the thread. The handler
// and the pipe stay installed for the rest of the process (a handler must never find its pipe
// closed or reused), so a signal that arrives after the watch has gone is ignored: the
// process is then already ending by its own path.

#include <functional>
#include <mutex>
#include <thread>

namespace tamrok {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // What each SIGINT or SIGTERM does from now on. Runs on the watch's thread, one at a time;
  // for a signal kept from before any action was set, on the caller's thread before this
  // returns. It must be short and must not call setAction or clearAction.
  void setAction(std::function<void()> action);
  // True while a signal waits for the first action to be set.
  bool signalKept();
  // No action from now on. Waits for an action under way, so that what it uses may go as soon
  // as this returns.
  void clearAction();

 private:
  void watch();  // the thread

  std::mutex actionMutex_;
  std::function<void()> action_;  // guarded by actionMutex_
  bool pending_ = false;          // guarded by actionMutex_: a signal came before any action
  bool cleared_ = false;          // guarded by actionMutex_: clearAction() was called
  std::thread thread_;
};

}  // namespace tamrok
