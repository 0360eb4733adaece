// tamrok-devhost: the client's application object behind a loopback web server instead of a
// window, so a browser (or a test) can drive the same page. Its arguments, like the window's,
// are files and folders staged for the send screen (TakeStagedPaths).
//
// The order of the objects below is the process's shutdown order (app/process_start.h): the
// Process (signal watch, then App) is made first and goes last; the shell is made after it
// and destroyed first, once Process::finish() has stopped everything that emits into it.
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/process_start.h"
#include "app/staged_paths.h"
#include "shell/devhost/devhost_shell.h"

int main(int argc, char** argv) {
  auto process = tamrok::startProcess(stderr);
  if (auto paths = tamrok::pathArguments(argc, argv); !paths.empty()) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    tamrok::stageHandedPaths(process->app().stagedPaths(),
                             tamrok::absolutePaths(paths, ec ? "/" : here));
  }
  tamrok::shell::devhost::DevhostOptions options;
  try {
    options = tamrok::shell::devhost::optionsFromEnvironment();
  } catch (const tamrok::shell::devhost::RefusedSetting& e) {
    tamrok::reportFatal(e.what());
    return 2;
  } catch (const std::exception& e) {
    tamrok::reportFatal(e.what());
    return 1;
  }
  tamrok::shell::devhost::DevhostShell shell(process->app(), options);
  // A signal stops the server, and the process ends as when run() returns by itself.
  process->onTerminationSignal([&shell] { shell.stop(); });

  int status = 0;
  if (auto ran = shell.run(); !ran) {
    tamrok::reportFatal(ran.error().text);
    status = 1;
  }
  return process->finish([&shell](auto limit) { return shell.finishCalls(limit); }, status);
}
