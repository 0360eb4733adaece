#pragma once
// The life of the process around its shell, the same for the window and the devhost:
//
//   start   the environment file, the logger, the signal watch, then the application object
//           (startProcess; the window makes App with makeApp() once it knows it is the one
//           instance). The shell is made after this and so destroyed before it.
//   run     the shell's loop. SIGINT or SIGTERM only ends that loop (the shell's action set
//           with onTerminationSignal), exactly like closing the window; one that comes before
//           the action is set waits for it.
//   finish  the one way out, whatever ended the loop, in this order:
//           1. no new realtime client: a sign-in that completes from now on stays offline;
//           2. the realtime client stopped and its threads joined (a dial under way is cut);
//           3. running calls get kCallGrace to end;
//           4. the file clean-up: unfinished files (unfinished_files.h);
//           5. the signal action cleared, so no signal reaches the shell or App again;
//           then the caller returns from main, destroying the shell, then App. When a call is
//           still running after the grace, finish() ends the process itself after step 5
//           (status unchanged), since destroying the shell would wait for that call.
//
// Nothing that emits into the shell outlives it: the realtime client is joined in step 2 and
// refuses to restart, and the call threads have ended (step 3) or the process ends with them.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app.h"
#include "support/signal_thread.h"

namespace tamrok {

class Process {
 public:
  // How long the end of the process waits for calls still running (an upload, a dialog being
  // cancelled) before it ends without them.
  static constexpr std::chrono::seconds kCallGrace{3};

  // Starts the signal watch (no action yet), then makes App. Tests use this directly; the
  // executables use startProcess().
  explicit Process(AppPaths paths);
  // The signal watch alone; makeApp() follows.
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  App& app() { return *app_; }
  // App with the paths of the home folder (its folders and settings are made here), once.
  void makeApp();

  // What SIGINT and SIGTERM do until finish(): end the shell's loop. Must be short.
  void onTerminationSignal(std::function<void()> endLoop);

  // The steps above. `finishCalls(limit)` refuses new calls and waits at most `limit` for the
  // running ones, true when all ended. Returns `status` (or does not return, see above).
  int finish(const std::function<bool(std::chrono::milliseconds)>& finishCalls, int status,
             std::chrono::milliseconds grace = kCallGrace);

 private:
  // Declared first: the watch outlives App, and its action is cleared before App goes.
  SignalWatch signals_;
  std::unique_ptr<App> app_;
};

// The executables' start: tamrok.env, the logger on `logStream` (stdout for the window; the
// devhost keeps stdout for its ready line), then a Process with the paths of the home folder.
std::unique_ptr<Process> startProcess(std::FILE* logStream);
// The same without App: a second start of the window must not touch the folders and settings
// the first one is using, and learns that it is second only later.
std::unique_ptr<Process> startProcessWithoutApp(std::FILE* logStream);

// "YYYY/MM/DD HH:MM:SS Error: <text>" on standard error, in local time.
void reportFatal(std::string_view text);

}  // namespace tamrok
