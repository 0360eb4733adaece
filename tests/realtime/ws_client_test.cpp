// WSClient against real WebSocket servers on 127.0.0.1: the opening (query, headers, errors,
// time limit, proxy tunnel), the outgoing queue, loss, reconnection with back-off, and stop.

#include "realtime/ws_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "helpers/log_capture.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"
#include "recording_sink.h"
#include "support/logger.h"
#include "ws_test_server.h"

// POSIX leaves this declaration to the program. TinyProxy passes it on so that the child gets the
// environment of the test.
extern char** environ;

namespace tamrok::realtime {
namespace {

using test::RecordingSink;
using test::waitUntil;
using test::WsTestServer;

using namespace std::chrono_literals;

// The tests search errors and logs for this text, so it must not turn up there by chance. It has
// no character that needs escaping in a query, which lets the expected targets use it as it is.
const std::string kToken = "s3cret-T0KEN";

using test::LogCapture;
using test::occurrences;

// Settings a test wants to differ, such as time limits or the back-off unit, have to be changed
// before the Client is built from the result.
WSClient::Config configFor(const std::string& url) {
  WSClient::Config config;
  config.url = url;
  config.token = kToken;
  config.userID = "me";
  config.dial.proxy.env = [](const char*) { return std::string(); };  // no proxy from outside
  return config;
}

// The frame callback keeps a pointer to this object, so it must stay where it was built; its mutex
// member already rules out copying and moving.
struct Client {
  explicit Client(WSClient::Config config)
      : client(std::move(config), events, [this](std::string_view bytes) {
          // Frames can arrive while the test thread reads the list, so both sides take this lock.
          // The bytes are only a view and are copied into a string of their own.
          std::lock_guard lock(mutex);
          frames.emplace_back(bytes);
        }) {}
  std::vector<std::string> received() {
    std::lock_guard lock(mutex);
    return frames;
  }

  RecordingSink events;
  std::mutex mutex;
  std::vector<std::string> frames;
  WSClient client;  // last: stopped before what it reports to goes away
};

TEST(WSClientOpening, TokenMergedIntoQueryAndNoExtraHeaders) {
  WsTestServer server;
  Client c(configFor(server.url("/ws?z=1&token=stale&a=b%20c")));
  ASSERT_TRUE(c.client.Connect());
  EXPECT_TRUE(c.client.IsConnected());
  EXPECT_EQ(c.events.names(), std::vector<std::string>{"ws-connected"});

  auto upgrades = server.upgrades();
  ASSERT_EQ(upgrades.size(), 1u);
  // The stale token is replaced, the keys are sorted and b%20c is written again as b+c.
  EXPECT_EQ(upgrades[0].target, "/ws?a=b+c&token=" + kToken + "&z=1");
  std::vector<std::string> names;
  for (const auto& [name, value] : upgrades[0].headers) names.push_back(name);
  // Compares the full list, so one more header sent by the client fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"connection", "host", "sec-websocket-key",
                                             "sec-websocket-version", "upgrade"}));
  EXPECT_EQ(upgrades[0].headers["host"], "127.0.0.1:" + std::to_string(server.port()));

  // Frames in both directions, in order.
  server.sendToAll(R"({"type":"a"})");
  server.sendToAll(R"({"type":"b"})");
  // Frames arrive on their own time, so the test waits for the number first and compares the
  // contents after.
  ASSERT_TRUE(waitUntil([&] { return c.received().size() == 2; }));
  EXPECT_EQ(c.received(), (std::vector<std::string>{R"({"type":"a"})", R"({"type":"b"})"}));
  c.client.Send({"relay-upload-progress", "me", "you", R"({"progress": 50})"});
  ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));
  EXPECT_EQ(server.received()[0],
            R"({"type":"relay-upload-progress","from":"me","to":"you","payload":{"progress":50}})");
}

TEST(WSClientOpening, FailuresNameTheStepButNeverTheToken) {
  WsTestServer refusing;
  // One refusal is enough for the whole table: of the rows that reach this server, the wss one
  // already fails in the TLS handshake, before any upgrade request.
  refusing.refuseUpgrades(1, 401);
  const std::string closedPort = std::to_string(test::closedLoopbackPort());
  struct Case {
    std::string url;
    // Only the beginning is compared, because the reason after "tls handshake: " comes from the
    // TLS library.
    std::string wantPrefix;
  } cases[] = {
      {"ws://bad host/ws?token=" + kToken, "invalid ws url: invalid character in host name"},
      {"http://127.0.0.1/ws?token=" + kToken, "invalid ws url: malformed ws or wss url"},
      {"ws://127.0.0.1:" + closedPort + "/ws?x=" + kToken,
       "ws dial: dial tcp 127.0.0.1:" + closedPort + ": connection refused"},
      {refusing.url("/ws?x=" + kToken),
       "ws dial: websocket handshake: bad handshake (http status 401)"},
      {"wss://127.0.0.1:" + std::to_string(refusing.port()) + "/ws", "ws dial: tls handshake: "},
  };
  for (const auto& c : cases) {
    Client client(configFor(c.url));
    Status status = client.client.Connect();
    ASSERT_FALSE(status) << c.url;
    EXPECT_EQ(status.error().text.rfind(c.wantPrefix, 0), 0u) << status.error().text;
    EXPECT_EQ(status.error().text.find(kToken), std::string::npos) << status.error().text;
    EXPECT_FALSE(client.client.IsConnected());
    // A failed first opening reports through its status alone; there was no connection whose loss
    // could be announced.
    EXPECT_TRUE(client.events.names().empty());
  }
}

TEST(WSClientOpening, WholeOpeningIsTimeLimited) {
  // A listening socket that never accepts: TCP completes in the kernel, the upgrade never
  // gets an answer.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The port stays zero, so the kernel picks a free one at bind and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  auto config = configFor("ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ws");
  config.dial.timeout = 300ms;
  Client c(config);
  // Blocks until the 300 ms are over. The socket is closed before the checks, so a failing ASSERT
  // does not leave it open.
  Status status = c.client.Connect();
  ::close(fd);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "ws dial: websocket handshake: i/o timeout");
}

TEST(WSClientQueue, BoundedDropNewestAndHandedToTheNextConnection) {
  WsTestServer server;
  auto config = configFor(server.url());
  config.backoffUnit = 5ms;
  Client c(config);
  ASSERT_TRUE(c.client.Connect());

  // Lose the connection and keep the service away while 65 messages are sent.
  server.refuseUpgrades(1000000, 503);
  // The refusals are set up first; the other way round, the client could be back before they took
  // effect.
  server.dropAll();
  // Without this wait, the first messages could still go to the old connection instead of staying
  // in the queue.
  ASSERT_TRUE(c.events.waitForCount("ws-disconnected", 1));
  EXPECT_FALSE(c.client.IsConnected());

  std::string logged;
  {
    LogCapture capture;
    c.client.Send({"x", "me", "you", "{not json"});  // dropped without a word
    EXPECT_EQ(c.client.queuedMessages(), 0u);
    // The queue holds 64, so the messages 0 to 63 stay and number 64, the newest, is refused.
    for (int i = 0; i < 65; ++i) {
      c.client.Send({"n", "me", "you", std::to_string(i)});
    }
    EXPECT_EQ(c.client.queuedMessages(), 64u);
    logged = capture.text();
  }
  EXPECT_EQ(occurrences(logged, "dropped"), 0u) << logged;  // the run has not ended yet
  EXPECT_EQ(logged.find("not json"), std::string::npos);

  server.refuseUpgrades(0);
  // The second ws-connected, as the first came from Connect. One of the retries still running in
  // the background brings it about.
  ASSERT_TRUE(c.events.waitForCount("ws-connected", 2));
  ASSERT_TRUE(waitUntil([&] { return server.received().size() == 64; }));
  auto received = server.received();
  // The messages that waited go out in the order they were sent, with nothing lost at the front.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(received[i],
              R"({"type":"n","from":"me","to":"you","payload":)" + std::to_string(i) + "}");
  }
  // The next message the queue takes ends the run of drops: one line, with the count.
  LogCapture capture;
  c.client.Send({"n", "me", "you", "64"});
  logged = capture.text();
  EXPECT_EQ(occurrences(logged, "dropped 1 realtime message while the channel was full"), 1u)
      << logged;
}

TEST(WSClientLoss, ReconnectsWithDoublingBackoffUntilTheServiceIsBack) {
  WsTestServer server;
  auto config = configFor(server.url());
  config.backoffUnit = 5ms;
  Client c(config);
  LogCapture capture;
  ASSERT_TRUE(c.client.Connect());

  // Eight refusals are enough to reach the ceiling: the waits double from 5 ms to 160 ms, then 320
  // ms is cut to 300 ms, 60 times the unit, and the eighth wait stays there.
  server.refuseUpgrades(8, 503);
  server.dropAll();
  ASSERT_TRUE(c.events.waitForCount("ws-connected", 2));
  EXPECT_TRUE(c.client.IsConnected());
  // The failed attempts in between leave no event, only log lines.
  EXPECT_EQ(c.events.names(),
            (std::vector<std::string>{"ws-connected", "ws-disconnected", "ws-connected"}));
  // The first opening, the eight refused attempts and the one that succeeded.
  EXPECT_EQ(server.upgrades().size(), 1u + 8u + 1u);
  for (const auto& upgrade : server.upgrades()) {
    EXPECT_EQ(upgrade.target, "/ws?token=" + kToken);  // the token captured at creation
  }
  // Joined before the log is read, so the client no longer adds lines to it.
  c.client.stopAndJoin();
  std::string logged = capture.text();

  std::vector<std::string> backoffs;
  std::regex failed(R"re(ws reconnect failed error="([^"]*)" backoff=(\S+))re");
  // The iterator named end is default-constructed, which is how the regex library marks the end of
  // the matches.
  for (std::sregex_iterator it(logged.begin(), logged.end(), failed), end; it != end; ++it) {
    EXPECT_EQ((*it)[1], "ws dial: websocket handshake: bad handshake (http status 503)");
    backoffs.push_back((*it)[2]);
  }
  EXPECT_EQ(backoffs, (std::vector<std::string>{"5ms", "10ms", "20ms", "40ms", "80ms", "160ms",
                                                "300ms", "300ms"}));
  EXPECT_EQ(occurrences(logged, "ws reconnected"), 1u);
  EXPECT_EQ(logged.find(kToken), std::string::npos);
}

TEST(WSClientStop, ConnectedClientStopsWithOneDisconnectAndNoRetry) {
  WsTestServer server;
  Client c(configFor(server.url()));
  ASSERT_TRUE(c.client.Connect());
  // Connect may return before the server has counted the connection. Without this wait, the later
  // one for zero could pass before there was anything to close.
  ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
  c.client.Disconnect();
  EXPECT_FALSE(c.client.IsConnected());
  ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
  // Once this returns, no thread of the client is left to emit an event or dial, so the counts
  // below are final.
  c.client.stopAndJoin();
  EXPECT_EQ(c.events.names(), (std::vector<std::string>{"ws-connected", "ws-disconnected"}));
  EXPECT_EQ(server.upgrades().size(), 1u);

  // A stopped client still queues (nothing is written) and never connects again.
  c.client.Send({"n", "me", "you", "1"});
  EXPECT_EQ(c.client.queuedMessages(), 1u);
  // Stopping is for good: Connect fails without reaching the server, as the unchanged number of
  // upgrades shows.
  EXPECT_FALSE(c.client.Connect());
  EXPECT_EQ(server.upgrades().size(), 1u);
  EXPECT_TRUE(server.received().empty());
}

TEST(WSClientStop, StopDuringBackoffEndsTheLoopWithoutAnotherAttempt) {
  WsTestServer server;
  auto config = configFor(server.url());
  config.backoffUnit = 30s;  // the first wait outlasts the test unless the stop ends it
  Client c(config);
  ASSERT_TRUE(c.client.Connect());
  server.dropAll();
  ASSERT_TRUE(c.events.waitForCount("ws-disconnected", 1));
  auto started = std::chrono::steady_clock::now();
  // Has to cut the 30 s wait short, since it returns only when the loop is over. After that, no
  // attempt can follow, and one upgrade is the final count.
  c.client.stopAndJoin();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 25s);  // not a speed check: 30 s wait
  EXPECT_EQ(server.upgrades().size(), 1u);
  EXPECT_EQ(c.events.names(), (std::vector<std::string>{"ws-connected", "ws-disconnected"}));
}

TEST(WSClientKeepAlive, PingsOnTheInterval) {
  WsTestServer server;
  auto config = configFor(server.url());
  config.dial.pingInterval = 20ms;
  Client c(config);
  ASSERT_TRUE(c.client.Connect());
  // Three pings rather than one, to show that they repeat.
  EXPECT_TRUE(waitUntil([&] { return server.pingsReceived() >= 3; }));
  EXPECT_TRUE(c.client.IsConnected());
}

// tinyproxy on a free port with its own configuration, stopped with the test.
class TinyProxy {
 public:
  TinyProxy() : port_(test::closedLoopbackPort()) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before tinyproxy is started and reads it.
    std::ofstream(dir_.path() / "tinyproxy.conf")
        << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\n"
        << "Allow 127.0.0.1\nLogLevel Connect\nLogFile \"" << logPath() << "\"\n";
    std::string conf = (dir_.path() / "tinyproxy.conf").string();
    // With -d tinyproxy stays in the foreground, so pid_ is the proxy itself and the signal in the
    // destructor reaches it.
    const char* argv[] = {"tinyproxy", "-d", "-c", conf.c_str(), nullptr};
    if (posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      // A failed spawn leaves the pid unspecified; started and the destructor both rely on -1
      // here.
      pid_ = -1;
    }
  }
  ~TinyProxy() {
    // Matters beyond skipping useless work: kill with -1 would signal every process the user is
    // allowed to signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it has ended before dir_, destroyed after this body,
    // goes away with its log.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  // Ready once it accepts a TCP connection.
  bool ready() const {
    return waitUntil([&] {
      // A new socket for each try, since one whose connect has failed cannot be relied on for
      // another.
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port_);
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      return up;
    });
  }
  std::string log() const {
    // If the proxy has not written a log yet, the stream does not open and the result is an empty
    // string.
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::uint16_t port() const { return port_; }

 private:
  std::string logPath() const { return (dir_.path() / "tinyproxy.log").string(); }
  test::TempDir dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

TEST(WSClientProxy, OpensThroughTheEnvironmentsHttpProxy) {
  TinyProxy proxy;
  ASSERT_TRUE(proxy.started());
  ASSERT_TRUE(proxy.ready()) << proxy.log();
  WsTestServer server;

  auto config = configFor(server.url());
  std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Sets only the lower-case name, so the proxy must be found through that spelling; the URL is
  // captured by value because the client keeps the function.
  config.dial.proxy.env = [proxyURL](const char* name) {
    return std::string(name) == "http_proxy" ? proxyURL : std::string();
  };
  config.dial.proxy.proxyLoopback = true;  // proxy and server both live on 127.0.0.1
  Client c(config);
  Status status = c.client.Connect();
  ASSERT_TRUE(status) << status.error().text << "\n" << proxy.log();
  EXPECT_EQ(server.upgrades().at(0).target, "/ws?token=" + kToken);
  // The server sees the same target as without a proxy, so only the proxy's own log can show that
  // the connection went through its tunnel.
  EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();

  server.sendToAll(R"({"type":"through"})");
  ASSERT_TRUE(waitUntil([&] { return c.received().size() == 1; }));
  c.client.Send({"back", "me", "", ""});
  ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));

  // A proxy that is not there fails the opening and names the proxy, not the token.
  config.dial.proxy.env = [](const char* name) {
    // This time the upper-case name. The first client was built from a copy of config, so this
    // change does not touch it.
    return std::string(name) == "HTTP_PROXY"
               ? "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort())
               : std::string();
  };
  Client direct(config);
  Status refused = direct.client.Connect();
  ASSERT_FALSE(refused);
  // The compared text stops before the port, which is picked inside the lambda and not known here.
  EXPECT_EQ(refused.error().text.rfind("ws dial: dial tcp 127.0.0.1:", 0), 0u)
      << refused.error().text;
}

}  // namespace
}  // namespace tamrok::realtime
