#pragma once
// The desktop window: a GTK 3 window holding one WebKitGTK view that shows the embedded page,
// with the bridge (calls and events), native dialogs, the system browser and file drops; while
// transfers run, what the desktop is told of them and the question when the window is closed.
//
// Responsible for the window's whole life on the main thread, for running startup() on a
// thread of its own while the page loads, and for running each call on a thread of its own.
// Not responsible for signals (the process's signal watch calls requestClose()) nor for
// App::shutdown(), which its caller runs after run() returns, before finishCalls()
// (app/process_start.h).
//
// Lifetime: App must outlive this object. Threads: the startup thread is joined by run();
// call threads by finishCalls() (or the destructor, which waits for them). The window may open
// more than once (waitForRelaunch()); the web context, its data folder and the bridge's queue
// are kept across openings, so calls running meanwhile answer into the page opened again.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "shell/call_threads.h"
#include "shell/shell.h"
#include "support/result.h"

namespace tamrok {
class App;
}

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tamrok::shell::gtk {

struct WindowOptions {
  std::string title = "Tamrok";
  int width = 1200;
  int height = 800;
  int minWidth = 900;
  int minHeight = 600;
  // Red, green, blue and alpha out of 255 (the alpha is 1, not 255: the page paints its own).
  unsigned char background[4] = {245, 246, 248, 1};
  // TAMROK_AUTOMATION=1: WebKitWebDriver may drive the view, and the test control
  // "automation.emitEvents" is callable. Off by default.
  bool automation = false;
  // TAMROK_BENCH_FIRST_FRAME=1: writes "first frame" to standard error once the page has
  // painted after loading (start-up benchmark). Off by default.
  bool reportFirstFrame = false;
  // The registered desktop application, for the suspend inhibitor and the launcher's progress
  // while transfers run (transfer_watch.h); null for none. Not owned.
  GtkApplication* application = nullptr;
  // Runs on the main thread once the window and its view exist, before the window shows
  // (the desktop application adopts the window here).
  std::function<void(GtkWindow*, WebKitWebView*)> onWindowCreated;
};

// The options above, with the two switches read from the environment.
WindowOptions windowOptionsFromEnvironment();

class GtkShell : public ShellContext {
 public:
  GtkShell(App& app, WindowOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Opens the window and runs its loop until it closes. Fails, opening nothing, when there is
  // no display to open it on. Main thread; again after waitForRelaunch() said so.
  Status run();

  // Main thread, after run(): when the user closed the window while calls still run, turns
  // the loop until they have ended, `grace` has passed, a signal came, or relaunch() was
  // called: then true, and run() opens the window again (the calls go on; App is not
  // started twice). The time spent here is taken from the grace finishCalls() gives.
  bool waitForRelaunch(std::chrono::milliseconds grace);
  // Main thread: the application was started again while no window was open.
  void relaunch();

  // Closes the window as the user would, so run() returns. Any thread, any number of times,
  // also before run() (which then returns at once, opening nothing) or after it.
  void requestClose();

  // After run(): refuses new calls and waits at most `limit`, less what waitForRelaunch()
  // waited, for running ones. False when some are still running (WebKit's helpers are then
  // ended and the web view's data folder removed at once); the caller then ends the process
  // without destroying this object.
  bool finishCalls(std::chrono::milliseconds limit);

  void emitEvent(records::PageEvent event) override;
  Result<DialogChoice> showDialog(const DialogRequest& request) override;
  Status showInFolder(const std::string& path) override;
  void applyTheme(const std::string& theme) override;

 protected:
  void openInBrowserImpl(const std::string& url) override;

 private:
  struct Window;  // the GTK and WebKit objects, main thread only
  // run()'s steps, main thread: once, the web context (data folder, sandbox, page scheme) and
  // the bridge's channels; at each opening the view with its page loading, then the window.
  void makeContext(Window& w);
  void makeView(Window& w);
  void makeWindow(Window& w);
  // WebKit's helpers ended, then the web view's data folder removed (main thread, after run()).
  void removeDataDir();
  static constexpr std::chrono::milliseconds kHelpersLimit{1000};
  void onCallMessage(const std::string& text);   // main thread
  void onShellMessage(const std::string& text);  // main thread
  // Main thread: the user asked to close the window; false lets it close, true keeps it open
  // while the question is asked (transfers running).
  bool askBeforeClosing();

  App& app_;
  const WindowOptions options_;
  std::atomic<bool> closeRequested_ = false;  // set by requestClose(), any thread
  std::atomic<int> callsRunning_ = 0;         // calls started and not yet answered
  bool relaunched_ = false;                   // main thread: relaunch() since the window closed
  std::chrono::milliseconds lingered_{0};     // main thread: the last waitForRelaunch()'s wait
  std::unique_ptr<Window> window_;  // created by the first run(), destroyed with this object
  bool startupStarted_ = false;     // main thread
  std::thread startupThread_;       // started by the first run() once the window exists, joined
                                    // by it
  CallThreads calls_;               // started by onCallMessage(), joined by finishCalls()
};

}  // namespace tamrok::shell::gtk
