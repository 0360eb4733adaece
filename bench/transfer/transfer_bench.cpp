// The process side of the transfer benchmark: one SendFile or DownloadFile in a fresh process,
// printing its wall time and the process's peak resident memory; or the loopback server.
//
//   transfer_bench serve FOLDER
//   transfer_bench upload API_URL FILE
//   transfer_bench download API_URL NAME DEST
//
// Prints "seconds S maxrss_kib K events E" for a transfer.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "bench_server.h"
#include "json/writer.h"
#include "support/logger.h"

namespace {

using namespace tamrok;

// Stands in for the page: every event is written as JSON text, as a shell does before it
// hands it over, and counted.
class CountingShell : public shell::ShellContext {
 public:
  void emitEvent(records::PageEvent event) override {
    if (event.payload) bytes_ += json::writeCompact(*event.payload).value().size();
    ++count_;
  }
  Result<shell::DialogChoice> showDialog(const shell::DialogRequest&) override {
    return shell::DialogChoice{};
  }
  void openInBrowserImpl(const std::string&) override {}
  long count() const { return count_; }

 private:
  std::atomic<long> count_{0};
  std::atomic<long> bytes_{0};
};

EndpointSources sourcesFor(const std::string& apiURL) {
  return EndpointSources{[apiURL](const std::string& name) {
                           return name == "NEXT_PUBLIC_API_URL" ? apiURL : std::string();
                         },
                         [] { return std::optional<std::string>(); }};
}

int usage() {
  std::fprintf(stderr,
               "usage: transfer_bench serve FOLDER | upload API_URL FILE | download API_URL NAME "
               "DEST\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode == "serve") return bench::runServer(argv[2]);
  if ((mode != "upload" || argc != 4) && (mode != "download" || argc != 5)) return usage();

  char home[] = "/tmp/tamrok-bench-home-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  CountingShell shell;
  Status outcome;
  double seconds = 0;
  {
    App app(AppPaths::fromHome(home));
    app.startup(shell, sourcesFor(argv[2]));
    app.setSession({"bench-sender", "bench-token", ""});
    const auto start = std::chrono::steady_clock::now();
    if (mode == "upload") {
      Result<records::Transfer> sent = app.SendFile("bench-recipient", argv[3]);
      if (!sent) outcome = sent.takeError();
    } else {
      outcome = app.DownloadFile(argv[3], argv[4]);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::string cleanup = std::string("rm -rf '") + home + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home);
  if (!outcome) {
    std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), outcome.error().text.c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.6f maxrss_kib %ld events %ld\n", seconds, usage.ru_maxrss, shell.count());
  return 0;
}
