// tamrok-devhost: the client's application object behind a loopback web server instead of a
// window, so a browser (or a test) can drive the same page. Takes no arguments.
#include "app/process_start.h"
#include "shell/devhost/devhost_shell.h"

int main() {
  auto app = tamrok::startProcess(stderr);
  tamrok::shell::devhost::DevhostShell shell(*app, tamrok::shell::devhost::optionsFromEnvironment());
  if (auto status = shell.run(); !status) {
    tamrok::reportFatal(status.error().text);
    return 1;
  }
  app->shutdown();
  return 0;
}
