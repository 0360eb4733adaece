// tamrok: the desktop client. The window hosts the page; the page calls App by name and hears
// its events. Answers --version and --help; configuration comes from the environment (see README).
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/process_start.h"
#include "shell/gtk/command_line.h"
#include "shell/gtk/desktop_application.h"
#include "shell/gtk/gtk_shell.h"

namespace {

// How long a closed window waits for calls still running (an upload, a dialog already being
// cancelled) before the process ends without them.
constexpr std::chrono::seconds kCallGrace{3};

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tamrok::shell::gtk::answerCommandLine(argc, argv)) return *answered;
  auto app = tamrok::startProcess(stdout);
  // One instance per session: a second start raises the first one's window and ends here.
  tamrok::shell::gtk::DesktopApplication desktop;
  if (desktop.anotherInstanceRuns()) return 0;
  auto options = tamrok::shell::gtk::windowOptionsFromEnvironment();
  options.onWindowCreated = [&desktop](GtkWindow* w, WebKitWebView* v) {
    desktop.adoptWindow(w, v);
  };
  tamrok::shell::gtk::GtkShell shell(*app, std::move(options));
  if (auto status = shell.run(); !status) {
    tamrok::reportFatal(status.error().text);
    return 1;
  }
  app->shutdown();
  if (!shell.finishCalls(kCallGrace)) {
    // A call is still at work (a long upload or download): the window is gone and nobody can
    // see its result, so the process ends with it, as it would on a signal.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }
  return 0;
}
