// The edges of the process's life, with the objects made in the executables' order (Process:
// the signal watch, then App; the shell after it): a sign-in that completes after the end has
// begun, a dial to an address that never answers, signals on any thread and during teardown,
// the realtime client's locks around a dial and an emit, and the bound on incoming messages.
// These run under the asan and tsan presets too (make sanitize).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/process_start.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"
#include "realtime/message_codec.h"
#include "realtime/ws_client.h"
#include "recording_sink.h"
#include "records/folder_manifest.h"
#include "support/logger.h"
#include "ws_test_server.h"

extern char** environ;

namespace tamrok {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using test::WsTestServer;
using Clock = std::chrono::steady_clock;

// A TCP listener on 127.0.0.1 that takes connections and never answers: a dial to it hangs in
// the upgrade until its own time limit (45 s in the product), like an unreachable service.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() {
    for (int fd : accepted_) ::close(fd);
    ::close(fd_);
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }
  // Waits for the next connection: the dial is then past TCP, waiting for the upgrade.
  void acceptOne() { accepted_.push_back(::accept(fd_, nullptr, nullptr)); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> accepted_;
};

realtime::WSClient::Config configFor(const std::string& url) {
  realtime::WSClient::Config config;
  config.url = url;
  config.token = "tok";
  config.userID = "me";
  config.dial.proxy.env = [](const char*) { return std::string(); };
  return config;
}

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// ---- the realtime client: no lock across a dial or an emit ----

TEST(WSClientLocks, DisconnectCutsADialUnderWay) {
  SilentListener listener;
  test::RecordingSink events;
  realtime::WSClient client(configFor(listener.url()), events, [](std::string_view) {});
  auto connecting = std::async(std::launch::async, [&] { return client.Connect(); });
  listener.acceptOne();

  auto start = Clock::now();
  client.Disconnect();
  EXPECT_FALSE(client.IsConnected());
  Status status = connecting.get();
  auto took = since(start);
  client.stopAndJoin();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "ws dial: client stopped");
  // The dial's own limit is 45 s; only the cut can end it this soon.
  EXPECT_LT(took, 10s) << took.count() << " ms";
  RecordProperty("dial_cut_ms", static_cast<int>(took.count()));
  EXPECT_TRUE(events.names().empty());
}

// An EventSink whose "ws-connected" waits until released, like a page that stopped reading.
class HeldSink : public realtime::EventSink {
 public:
  void emitEvent(records::PageEvent event) override {
    std::unique_lock lock(mutex_);
    names_.push_back(event.name);
    entered_.notify_all();
    if (event.name == "ws-connected") released_.wait(lock, [this] { return released; });
  }
  void waitEntered() {
    std::unique_lock lock(mutex_);
    entered_.wait(lock, [this] { return !names_.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released = true;
    released_.notify_all();
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable entered_, released_;
  std::vector<std::string> names_;
  bool released = false;
};

TEST(WSClientLocks, AnEmitThatWaitsHoldsUpNeitherDisconnectNorIsConnected) {
  WsTestServer server;
  HeldSink events;
  realtime::WSClient client(configFor(server.url()), events, [](std::string_view) {});
  auto connecting = std::async(std::launch::async, [&] { return client.Connect(); });
  events.waitEntered();  // inside the emit of "ws-connected"

  // Both take the client's lock; they would wait for the page if the emit held it.
  auto asking = std::async(std::launch::async, [&] {
    bool before = client.IsConnected();
    client.Disconnect();
    return before;
  });
  ASSERT_EQ(asking.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(asking.get());
  EXPECT_FALSE(client.IsConnected());

  events.release();
  EXPECT_TRUE(connecting.get());
  client.stopAndJoin();
  // The connection's own "ws-disconnected" still comes after its "ws-connected".
  EXPECT_EQ(events.names(), (std::vector<std::string>{"ws-connected", "ws-disconnected"}));
  EXPECT_EQ(server.upgrades().size(), 1u);
}

// ---- the bound on incoming messages ----

TEST(WSClientFrames, AMessageOverTheBoundEndsTheConnectionAndTheClientComesBack) {
  WsTestServer server;
  auto config = configFor(server.url());
  config.backoffUnit = 5ms;
  config.dial.maxIncomingMessage = 4096;
  std::mutex mutex;
  std::vector<std::size_t> sizes;
  test::RecordingSink events;
  testing::internal::CaptureStdout();
  log::setUp(stdout);
  {
    realtime::WSClient client(config, events, [&](std::string_view bytes) {
      std::lock_guard lock(mutex);
      sizes.push_back(bytes.size());
    });
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));

    server.sendToAll(std::string(4096, 'a'));  // exactly the bound: delivered
    server.sendToAll(std::string(4097, 'b'));  // one byte over: the connection ends
    ASSERT_TRUE(events.waitForCount("ws-disconnected", 1));
    ASSERT_TRUE(events.waitForCount("ws-connected", 2));  // back after the back-off
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    server.sendToAll("after");
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard lock(mutex);
      return sizes.size() == 2;
    }));
    client.stopAndJoin();
  }
  std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 5}));
  EXPECT_NE(logged.find("ws message too large, dropping the connection"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("limit_bytes=4096"), std::string::npos) << logged;
  EXPECT_EQ(server.upgrades().size(), 2u);
}

TEST(WSClientFrames, TheBoundHoldsTheManifestOfAFolderOfAHundredThousandFiles) {
  // Names as long as people give them, in sub-folders: the announcement the service forwards.
  records::FolderManifest manifest;
  manifest.FolderId = "6f1d2c3b-4a59-4e6f-8a7b-9c0d1e2f3a4b";
  manifest.FolderName = "Project archive 2026";
  for (int i = 0; i < 100'000; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-4a59-4e6f-8a7b-9c0d1e2f3a4b", i);
    char rel[96];
    std::snprintf(rel, sizeof rel, "department-%02d/year-%04d/scanned document %06d (final).pdf",
                  i % 50, 2000 + i % 27, i);
    manifest.Files.push_back({id, rel, 1'234'567});
  }
  json::Value payload = records::toJson(manifest);
  payload["from"] = "0b7c2f3e-1d4a-4b5c-9e8f-7a6b5c4d3e2f";
  auto encoded = realtime::encodeMessage({"folder-transfer", "0b7c2f3e-1d4a-4b5c-9e8f-7a6b5c4d3e2f",
                                          "5e4d3c2b-1a09-4f8e-8d7c-6b5a4f3e2d1c", payload.dump()});
  ASSERT_TRUE(encoded);
  RecordProperty("manifest_bytes", static_cast<int>(encoded->size()));
  std::printf("manifest of 100,000 files: %zu bytes (bound %zu)\n", encoded->size(),
              realtime::kMaxIncomingMessageBytes);
  EXPECT_EQ(realtime::kMaxIncomingMessageBytes, 64u * 1024 * 1024);
  EXPECT_LT(encoded->size() * 3, realtime::kMaxIncomingMessageBytes) << "a wide margin";
}

// ---- the end of the process, in the executables' order ----

// What a shell's loop is to these tests: it runs until ended (by a signal's action).
class Loop {
 public:
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }
  bool waitEnded(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

class ProcessEnd : public ::testing::Test {
 protected:
  void start(const std::string& apiURL, const std::string& wsURL) {
    process_ = std::make_unique<Process>(AppPaths::fromHome(home_.str()));
    shell_ = std::make_unique<test::FakeShell>();  // after App, as in main()
    process_->app().startup(*shell_, test::fixedSources(apiURL, wsURL));
  }
  // Destroys the shell, then App and the watch, as main() does on return.
  void leaveMain() {
    shell_.reset();
    process_.reset();
  }

  test::TempDir home_;
  std::unique_ptr<Process> process_;
  std::unique_ptr<test::FakeShell> shell_;
};

TEST_F(ProcessEnd, ASignInThatCompletesAfterTheEndHasBegunStaysOffline) {
  WsTestServer realtimeServer;
  test::TestHttpServer api;
  std::promise<void> answerLogin;
  auto answered = answerLogin.get_future().share();
  api.route("POST", "/api/v1/auth/login", [answered](const test::ReceivedRequest&) {
    answered.wait();
    return test::TestResponse{
        200, {}, R"({"user_id":"u1","access_token":"at","refresh_token":"rt"})"};
  });
  start(api.url(), realtimeServer.url("/ws"));
  App& app = process_->app();

  // The page's Login, on a call thread, waits for its reply while the window closes.
  std::atomic<bool> loginOk = false;
  std::thread call([&] { loginOk = static_cast<bool>(app.Login("a@b.c", "pw")); });
  ASSERT_TRUE(waitUntil([&] { return api.requestsTo("/api/v1/auth/login").size() == 1; }));

  int status = process_->finish(
      [&](std::chrono::milliseconds) {
        answerLogin.set_value();  // the reply arrives inside the grace
        call.join();
        return true;
      },
      0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(loginOk);
  EXPECT_EQ(app.session().userID, "u1");  // signed in, but no realtime client was made
  EXPECT_FALSE(app.hasWSClient());
  EXPECT_TRUE(realtimeServer.upgrades().empty());
  auto events = shell_->events();
  leaveMain();
  EXPECT_TRUE(events.empty()) << events.front().name;
}

TEST_F(ProcessEnd, ClosingDuringADialThatNeverAnswersEndsWithinTheBound) {
  SilentListener listener;
  start("http://127.0.0.1:9", listener.url());
  App& app = process_->app();
  app.setSession({"u1", "at", "rt"});
  // A sign-in's call thread, inside its first dial (45 s limit).
  std::thread call([&] { app.startHeartbeat(); });
  listener.acceptOne();

  auto begun = Clock::now();
  int status = process_->finish(
      [&](std::chrono::milliseconds grace) {
        EXPECT_EQ(grace, Process::kCallGrace);
        call.join();  // ends as soon as the dial is cut
        return true;
      },
      0);
  auto took = since(begun);
  EXPECT_EQ(status, 0);
  // The bound is 1 s plus the grace; on a loaded machine allow more, still far from 45 s.
  EXPECT_LT(took, 10s) << took.count() << " ms";
  RecordProperty("end_during_dial_ms", static_cast<int>(took.count()));
  std::printf("end of the process during a dial: %lld ms\n", static_cast<long long>(took.count()));
  leaveMain();
}

TEST_F(ProcessEnd, ASignalOnAnyThreadEndsTheLoopAndNothingAfterTheWatchHasGone) {
  start("http://127.0.0.1:9", "");
  auto loop = std::make_shared<Loop>();
  std::atomic<int> actions = 0;
  process_->onTerminationSignal([loop, &actions] {
    ++actions;
    loop->end();
  });

  // Delivered to a thread that does nothing about signals: the handler runs there and only
  // wakes the watch; the process is not killed.
  // (It sleeps in steps rather than waiting on a future, so that ThreadSanitizer, which holds
  // a signal until the thread makes an intercepted call, hands it over. The signal goes only
  // once the thread is in its loop: ThreadSanitizer loses one that lands while it is still
  // setting the new thread up.)
  std::atomic<bool> stopWorker = false;
  std::atomic<bool> workerLooping = false;
  std::thread worker([&] {
    while (!stopWorker) {
      std::this_thread::sleep_for(5ms);
      workerLooping = true;
    }
  });
  while (!workerLooping) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(::pthread_kill(worker.native_handle(), SIGTERM), 0);
  bool ended = loop->waitEnded(30s);
  stopWorker = true;
  worker.join();
  ASSERT_TRUE(ended);

  // SIGINT to the process during teardown: the action runs again, harmlessly (the loop has
  // ended already), and the end goes on.
  int status = process_->finish(
      [&](std::chrono::milliseconds) {
        ::kill(::getpid(), SIGINT);
        return waitUntil([&] { return actions.load() == 2; });
      },
      0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(actions.load(), 2);

  // The action was cleared before App goes, and after the watch has gone a signal is ignored.
  leaveMain();
  ::kill(::getpid(), SIGTERM);
  ::raise(SIGINT);
  std::this_thread::sleep_for(100ms);  // a killed process would not get here
  EXPECT_EQ(actions.load(), 2);
}

TEST_F(ProcessEnd, ChildrenStartWithAnEmptyBlockedMask) {
  start("http://127.0.0.1:9", "");
  process_->onTerminationSignal([] {});
  test::TempDir out;
  const std::string file = out.str() + "/status";
  // Started from a thread other than main, as the window's browser launches and WebKit's
  // helpers are.
  std::thread([&] {
    const std::string command = "grep -E '^Sig(Blk|Cgt)' /proc/self/status > '" + file + "'";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
  }).join();
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "SigBlk:\t0000000000000000");
  leaveMain();
}

}  // namespace
}  // namespace tamrok
