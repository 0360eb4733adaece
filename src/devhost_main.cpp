// tamrok-devhost: the client's application object behind a loopback web server instead of a
// window, so a browser (or a test) can drive the same page. Takes no arguments.
//
// The order of the objects below is the process's shutdown order (app/process_start.h): the
// Process (signal watch, then App) is made first and goes last; the shell is made after it
// and destroyed first, once Process::finish() has stopped everything that emits into it.
#include <exception>

#include "app/process_start.h"
#include "shell/devhost/devhost_shell.h"

int main() {
  auto process = tamrok::startProcess(stderr);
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
