// The process side of the transfer benchmark: one SendFile, SendFolder or DownloadFile in a
// fresh process, printing its wall time and the process's peak resident memory; the ledger's
// memory per entry and the time to list it; or the loopback server.
//
//   transfer_bench serve FOLDER
//   transfer_bench upload API_URL FILE
//   transfer_bench folder API_URL FOLDER
//   transfer_bench download API_URL NAME DEST
//   transfer_bench ledger FILES
//
// Prints "seconds S maxrss_kib K events E updates U" for a transfer (U: the ledger's
// "transfer-updated" events), "bytes_per_file B list_ms L" for the ledger.

#include <malloc.h>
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
    if (event.name == "transfer-updated") ++updates_;
  }
  Result<shell::DialogChoice> showDialog(const shell::DialogRequest&) override {
    return shell::DialogChoice{};
  }
  void openInBrowserImpl(const std::string&) override {}
  long count() const { return count_; }
  long updates() const { return updates_; }

 private:
  std::atomic<long> count_{0};
  std::atomic<long> updates_{0};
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
               "usage: transfer_bench serve FOLDER | upload API_URL FILE | folder API_URL FOLDER | "
               "download API_URL NAME DEST | ledger FILES\n");
  return 2;
}

// Heap bytes in use now. Resident memory would also count what was freed but kept by the
// allocator (the event built for the announcement, for one).
// Large blocks (a folder's vector of files) are mapped on their own and counted apart.
long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

// One received folder of `files` files in a ledger: what each file costs in memory, and how
// long the page's ListTransfers takes to gather it.
int ledgerScale(long files) {
  long events = 0;
  TransferLedger ledger([&](std::string_view, const json::Value&) { ++events; });
  ledger.signIn("bench-user", {});
  records::FolderManifest manifest;
  manifest.FolderId = "bench-folder";
  manifest.FolderName = "photos";
  manifest.Files.reserve(static_cast<std::size_t>(files));
  for (long i = 0; i < files; ++i) {
    const std::string n = std::to_string(i);
    manifest.Files.push_back(
        {"file-" + n, "day-" + std::to_string(i / 100) + "/IMG_" + n + ".jpg", 4096 + i});
  }
  const long before = heapInUse();
  ledger.peerAnnouncedFolder("bench-peer", manifest);
  const long after = heapInUse();
  manifest.Files.clear();
  manifest.Files.shrink_to_fit();
  const auto start = std::chrono::steady_clock::now();
  const std::size_t listed = ledger.list().at(0).Files.size();
  const double listMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (listed != static_cast<std::size_t>(files)) return 1;
  std::printf("bytes_per_file %ld list_ms %.3f\n", (after - before) / files, listMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode == "serve") return bench::runServer(argv[2]);
  if (mode == "ledger") return ledgerScale(std::stol(argv[2]));
  if (((mode != "upload" && mode != "folder") || argc != 4) && (mode != "download" || argc != 5)) {
    return usage();
  }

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
    } else if (mode == "folder") {
      outcome = app.SendFolder(argv[3], "bench-recipient");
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
  std::printf("seconds %.6f maxrss_kib %ld events %ld updates %ld\n", seconds, usage.ru_maxrss,
              shell.count(), shell.updates());
  return 0;
}
