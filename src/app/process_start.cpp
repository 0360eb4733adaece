#include "app/process_start.h"

#include <unistd.h>

#include <ctime>

#include "app/settings/app_paths.h"
#include "support/env_file.h"
#include "support/logger.h"
#include "support/unfinished_files.h"

namespace tamrok {

Process::Process(AppPaths paths) : app_(std::make_unique<App>(std::move(paths))) {}

void Process::onTerminationSignal(std::function<void()> endLoop) {
  signals_.setAction(std::move(endLoop));
}

int Process::finish(const std::function<bool(std::chrono::milliseconds)>& finishCalls, int status,
                    std::chrono::milliseconds grace) {
  app_->shutdown();                       // steps 1 and 2
  const bool ended = finishCalls(grace);  // step 3
  unfinishedFiles().removeAll();          // step 4
  signals_.clearAction();                 // step 5
  if (!ended) {
    // A call is still at work (a long upload or download): nobody can see its result any
    // more, and the shell's destructor would wait for it, so the process ends with it.
    log::info("calls still running at exit", {{"grace", std::to_string(grace.count()) + "ms"}});
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
  }
  return status;
}

std::unique_ptr<Process> startProcess(std::FILE* logStream) {
  envfile::loadFirst();
  log::setUp(logStream);
  return std::make_unique<Process>(userPaths());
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
