// tamrok: the desktop client. The window hosts the page; the page calls App by name and hears
// its events. Answers --version and --help; other arguments are files and folders to send
// (staged for the page, or handed to the instance already running); configuration comes from
// the environment (README.md, Configuration).
//
// The order of the objects below is the process's shutdown order (app/process_start.h): the
// Process (signal watch, then App) is made first and goes last; the shell is made after it
// and destroyed first, once Process::finish() has stopped everything that emits into it.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/process_start.h"
#include "app/staged_paths.h"
#include "shell/gtk/command_line.h"
#include "shell/gtk/desktop_application.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/render_settings.h"
#include "shell/gtk/startup_timeline.h"

namespace {

std::string workingFolder() {
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  return ec ? std::string("/") : here.string();
}

}  // namespace

int main(int argc, char** argv) {
  tamrok::shell::gtk::startTimeline();
  tamrok::shell::gtk::markTimeline("main");
  const auto line = tamrok::shell::gtk::readCommandLine(argc, argv);
  if (line.answered) return *line.answered;
  // Resolved here: a running instance that receives them has a working folder of its own.
  const auto handOver = tamrok::absolutePaths(line.paths, workingFolder());
  auto process = tamrok::startProcessWithoutApp(stdout);
  tamrok::shell::gtk::markTimeline("process");
  // Before GTK starts: the rendering variables steer how it opens the display.
  tamrok::shell::gtk::applyRenderEnvironment();
  // One instance per session: a second start raises the first one's window, hands it the
  // paths, and ends here.
  tamrok::shell::gtk::DesktopApplication desktop(handOver);
  if (desktop.anotherInstanceRuns()) return 0;
  tamrok::shell::gtk::markTimeline("desktop application");
  process->makeApp();
  if (!handOver.empty()) tamrok::stageHandedPaths(process->app().stagedPaths(), handOver);
  auto options = tamrok::shell::gtk::windowOptionsFromEnvironment();
  options.application = desktop.application();
  options.onWindowCreated = [&desktop](GtkWindow* w, WebKitWebView* v) {
    desktop.adoptWindow(w, v);
  };
  tamrok::shell::gtk::GtkShell shell(process->app(), std::move(options));
  // A signal closes the window, and the process ends as when the user closes it.
  process->onTerminationSignal([&shell] { shell.requestClose(); });

  // A later start's paths wait for the page, which hears of them at once if it is open (a
  // window opened again takes them when it starts).
  desktop.onPathsHandedOver([&shell, &process](std::vector<std::string> paths) {
    auto handover = tamrok::stageHandedPaths(process->app().stagedPaths(), paths);
    shell.emitEvent(tamrok::sendPathsEvent(handover));
  });
  // A start while the closed window's calls finish opens the window again in this process.
  desktop.onStartWithoutWindow([&shell] { shell.relaunch(); });

  int status = 0;
  for (;;) {
    if (auto ran = shell.run(); !ran) {
      tamrok::reportFatal(ran.error().text);
      status = 1;
      break;
    }
    if (!shell.waitForRelaunch(tamrok::Process::kCallGrace)) break;
  }
  desktop.releaseName();
  return process->finish([&shell](auto limit) { return shell.finishCalls(limit); }, status);
}
