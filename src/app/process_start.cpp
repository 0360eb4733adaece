#include "app/process_start.h"

#include <ctime>

#include "app/app_paths.h"
#include "support/env_file.h"
#include "support/logger.h"
#include "support/signal_thread.h"
#include "support/unfinished_files.h"

namespace tamrok {

std::unique_ptr<App> startProcess(std::FILE* logStream) {
  // Before any thread exists, so that only the signal thread ever receives these signals.
  blockTerminationSignals();
  envfile::loadFirst();
  log::setUp(logStream);
  auto app = std::make_unique<App>(userPaths());
  // The App outlives the signal thread's use of it: the thread ends the process itself.
  App* raw = app.get();
  // A download still being written leaves no temporary file beside its destination.
  startSignalThread([raw] {
    unfinishedFiles().removeAll();
    raw->disconnectWS();
  });
  return app;
}

void reportFatal(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s Error: %.*s\n", stamp, static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace tamrok
