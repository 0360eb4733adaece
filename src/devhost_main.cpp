// tamrok-devhost: the client's application object behind a loopback web server instead of a
// window, so a browser (or a test) can drive the same page. Takes no arguments.
#include <exception>

#include "app/process_start.h"
#include "shell/devhost/devhost_shell.h"

int main() {
  auto app = tamrok::startProcess(stderr);
  tamrok::shell::devhost::DevhostOptions options;
  try {
    options = tamrok::shell::devhost::optionsFromEnvironment();
  } catch (const std::exception& e) {
    tamrok::reportFatal(e.what());
    return 1;
  }
  tamrok::shell::devhost::DevhostShell shell(*app, options);
  if (auto status = shell.run(); !status) {
    tamrok::reportFatal(status.error().text);
    return 1;
  }
  app->shutdown();
  return 0;
}
