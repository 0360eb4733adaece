// The application object's realtime side against a real WebSocket server: sign-in starts a
// client, the service's frames become the page's events, sign-out and a new sign-in stop it.

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "support/logger.h"
#include "ws_test_server.h"

namespace tamrok {
namespace {

using test::waitUntil;
using test::WsTestServer;
// What a case expects of one event: its name and payload.
struct Event {
  std::string name;
  // Empty means the event was emitted with no payload at all. That differs from V(nullptr), which
  // is a payload whose JSON value is null.
  std::optional<json::Value> payload;
};

// Each test gets a new App with its own home directory, a shell that records what the page would
// receive, and a local WebSocket server. Tests drive App through its public calls and then compare
// the recorded events and the upgrades the server saw.
class AppRealtime : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    // Only the realtime address points at a running server. The API address is a loopback port
    // that these tests do not serve.
    app_->startup(shell_, test::fixedSources("http://127.0.0.1:1", server_.url("/ws")));
  }

  // The session has to be set first, because startHeartbeat takes the user and token for the
  // client from it. The first dial is finished when this returns: tests check wsIsConnected()
  // straight afterwards, without waiting.
  void signIn(const std::string& userID, const std::string& token) {
    app_->setSession({userID, token, "refresh"});
    app_->startHeartbeat();
  }

  // Counts events by exact name, leaving out the ledger's own; the comparison adds 1 for a match
  // and 0 otherwise.
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& e : shell_.eventsBesideLedger()) n += e.name == name;
    return n;
  }

  // Keeps the order of emission, so a test can check sequence and number in one comparison.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : shell_.eventsBesideLedger()) out.push_back(e.name);
    return out;
  }

  // Members are destroyed in reverse order, so App goes first while the shell, the home directory
  // and the server still exist.
  WsTestServer server_;
  test::TempDir home_;
  test::FakeShell shell_;
  std::unique_ptr<App> app_;  // last: its client's threads report to shell_
};

// A frame that decodes yields its specific event, if its kind and payload allow one, and then the
// generic "ws-message". A payload of the wrong shape costs only the specific event. All frames go
// over one connection and their events are compared as one continuous list, so order counts as
// much as content.
TEST_F(AppRealtime, FramesBecomePageEvents) {
  signIn("me", "tok");
  ASSERT_TRUE(app_->wsIsConnected());

  using V = json::Value;
  using Events = std::vector<Event>;
  // The generic event carries the whole message. As the rows show, "from" is present even when
  // empty, "to" only when it is not empty, and "payload" only when the frame had one, be it null.
  auto wsMessage = [](V m) { return Event{"ws-message", std::move(m)}; };
  struct Case {
    std::string frame;
    // In order of emission. An empty list means the frame must leave no trace.
    Events want;
  } cases[] = {
      // object rows: an object or null payload
      {R"({"type":"relay-ready","from":"u1","to":"me","payload":{"transfer_id":"t","size":3}})",
       {{"relay-ready", V{{"transfer_id", "t"}, {"size", 3}}},
        wsMessage(V{{"type", "relay-ready"},
                    {"from", "u1"},
                    {"to", "me"},
                    {"payload", {{"transfer_id", "t"}, {"size", 3}}}})}},
      {R"({"type":"relay-ready","from":"u1","payload":null})",
       {{"relay-ready", V(nullptr)},
        wsMessage(V{{"type", "relay-ready"}, {"from", "u1"}, {"payload", nullptr}})}},
      {R"({"type":"relay-progress","from":"u1","payload":{"progress":12.5}})",
       {{"relay-progress", V{{"progress", 12.5}}},
        wsMessage(
            V{{"type", "relay-progress"}, {"from", "u1"}, {"payload", {{"progress", 12.5}}}})}},
      {R"({"type":"relay-progress","from":"u1","payload":[1]})",
       {wsMessage(V{{"type", "relay-progress"}, {"from", "u1"}, {"payload", V::array({1})}})}},
      {R"({"type":"relay-complete","from":"","payload":{"transfer_id":"t"}})",
       {{"relay-complete", V{{"transfer_id", "t"}}},
        wsMessage(
            V{{"type", "relay-complete"}, {"from", ""}, {"payload", {{"transfer_id", "t"}}}})}},
      {R"({"type":"relay-cancelled","from":"u1"})",
       {wsMessage(V{{"type", "relay-cancelled"}, {"from", "u1"}})}},
      {R"({"type":"relay-upload-progress","from":"u1","payload":"text"})",
       {wsMessage(V{{"type", "relay-upload-progress"}, {"from", "u1"}, {"payload", "text"}})}},
      {R"({"type":"relay-upload-progress","from":"u1","payload":{"bytes_read":1}})",
       {{"relay-upload-progress", V{{"bytes_read", 1}}},
        wsMessage(V{
            {"type", "relay-upload-progress"}, {"from", "u1"}, {"payload", {{"bytes_read", 1}}}})}},
      // the record row: members it lacks dropped, missing ones empty, bad ones skip the event
      {R"({"type":"notification","from":"u1","payload":{"id":"n1","title":"Hi","extra":1,"read":true}})",
       {{"notification", V{{"id", "n1"},
                           {"user_id", ""},
                           {"type", ""},
                           {"title", "Hi"},
                           {"message", ""},
                           {"read", true},
                           {"created_at", "0001-01-01T00:00:00Z"}}},
        wsMessage(V{{"type", "notification"},
                    {"from", "u1"},
                    {"payload", {{"id", "n1"}, {"title", "Hi"}, {"extra", 1}, {"read", true}}}})}},
      {R"({"type":"notification","from":"u1","payload":null})",
       {{"notification", V{{"id", ""},
                           {"user_id", ""},
                           {"type", ""},
                           {"title", ""},
                           {"message", ""},
                           {"read", false},
                           {"created_at", "0001-01-01T00:00:00Z"}}},
        wsMessage(V{{"type", "notification"}, {"from", "u1"}, {"payload", nullptr}})}},
      {R"({"type":"notification","from":"u1","payload":{"created_at":"yesterday"}})",
       {wsMessage(V{
           {"type", "notification"}, {"from", "u1"}, {"payload", {{"created_at", "yesterday"}}}})}},
      {R"({"type":"notification","from":"u1","payload":{"read":"yes"}})",
       {wsMessage(V{{"type", "notification"}, {"from", "u1"}, {"payload", {{"read", "yes"}}}})}},
      {R"({"type":"notification","from":"u1"})",
       {wsMessage(V{{"type", "notification"}, {"from", "u1"}})}},
      // raw rows: the payload untouched, null without one
      {R"({"type":"contact-request","from":"u2","payload":{"username":"ann","user_id":"u2"}})",
       {{"contact-request", V{{"username", "ann"}, {"user_id", "u2"}}},
        wsMessage(V{{"type", "contact-request"},
                    {"from", "u2"},
                    {"payload", {{"username", "ann"}, {"user_id", "u2"}}}})}},
      {R"({"type":"contact-request","from":"u2"})",
       {{"contact-request", V(nullptr)},
        wsMessage(V{{"type", "contact-request"}, {"from", "u2"}})}},
      {R"({"type":"contact-accepted","from":"u2","payload":[1,"a"]})",
       {{"contact-accepted", V::array({1, "a"})},
        wsMessage(
            V{{"type", "contact-accepted"}, {"from", "u2"}, {"payload", V::array({1, "a"})}})}},
      // folder announcement: the message's "from" replaces the payload's
      {R"({"type":"folder-transfer","from":"u3","payload":{"folderId":"f","from":"forged","files":[]}})",
       {{"folder-transfer", V{{"folderId", "f"}, {"from", "u3"}, {"files", V::array()}}},
        wsMessage(V{{"type", "folder-transfer"},
                    {"from", "u3"},
                    {"payload", {{"folderId", "f"}, {"from", "forged"}, {"files", V::array()}}}})}},
      {R"({"type":"folder-transfer","from":"u3","payload":{"folderId":"f"}})",
       {{"folder-transfer", V{{"folderId", "f"}, {"from", "u3"}}},
        wsMessage(
            V{{"type", "folder-transfer"}, {"from", "u3"}, {"payload", {{"folderId", "f"}}}})}},
      {R"({"type":"folder-transfer","from":"u3","payload":null})",
       {wsMessage(V{{"type", "folder-transfer"}, {"from", "u3"}, {"payload", nullptr}})}},
      // no payload at all
      {R"({"type":"offline-delivery-ready","from":"","payload":{"count":2}})",
       {{"offline-delivery-ready", std::nullopt},
        wsMessage(
            V{{"type", "offline-delivery-ready"}, {"from", ""}, {"payload", {{"count", 2}}}})}},
      // unknown kinds and other letter cases: only the generic event
      {R"({"type":"Relay-Ready","from":"u1","payload":{}})",
       {wsMessage(V{{"type", "Relay-Ready"}, {"from", "u1"}, {"payload", V::object()}})}},
      {R"({"type":"something-new","from":"","to":"","payload":{}})",
       {wsMessage(V{{"type", "something-new"}, {"from", ""}, {"payload", V::object()}})}},
      {"null", {wsMessage(V{{"type", ""}, {"from", ""}})}},
      // undecodable frames: nothing, and the connection goes on
      {"not json", {}},
      {"[1,2]", {}},
      {R"({"type":1})", {}},
  };

  // Signing in has already emitted events such as "ws-connected"; the comparison starts after
  // them.
  const std::size_t before = shell_.eventsBesideLedger().size();
  for (const auto& c : cases) server_.sendToAll(c.frame);
  // A marker of an unknown kind, which yields exactly one "ws-message". Once it is the last event,
  // all earlier frames have been handled, including those that should yield nothing. Without it,
  // silence could be checked only by sleeping.
  server_.sendToAll(R"({"type":"end"})");
  ASSERT_TRUE(waitUntil([&] {
    auto events = shell_.eventsBesideLedger();
    // Other events carry arrays and strings too, so only an object is asked for its type.
    return !events.empty() && events.back().payload && events.back().payload->is_object() &&
           events.back().payload->value("type", "") == "end";
  }));

  auto events = shell_.eventsBesideLedger();
  std::size_t at = before;
  for (const auto& c : cases) {
    for (const auto& want : c.want) {
      // Stops before indexing past the end when events are missing. One missing or extra event
      // shifts all later comparisons, so the first failure reported is the one to look at.
      ASSERT_LT(at, events.size()) << c.frame;
      EXPECT_EQ(events[at].name, want.name) << c.frame;
      EXPECT_EQ(events[at].payload, want.payload)
          << c.frame << "\n got " << (events[at].payload ? events[at].payload->dump() : "none");
      ++at;
    }
  }
  EXPECT_EQ(at + 1, events.size());  // then the closing "end" message
  // The undecodable frames at the end of the table did not cost the connection.
  EXPECT_TRUE(app_->wsIsConnected());
}

// Either value being empty is enough to prevent a client. The calls that follow must then cope
// with having none: sending, stopping and disconnecting do nothing, and the server sees no
// upgrade.
TEST_F(AppRealtime, NoClientWithoutTokenOrUser) {
  signIn("me", "");
  signIn("", "tok");
  EXPECT_FALSE(app_->hasWSClient());
  EXPECT_FALSE(app_->wsIsConnected());
  app_->wsSend({"relay-upload-progress", "me", "you", "{}"});  // dropped, no client
  app_->stopHeartbeat();
  app_->disconnectWS();
  EXPECT_TRUE(server_.upgrades().empty());
  EXPECT_TRUE(shell_.eventsBesideLedger().empty());
}

TEST_F(AppRealtime, RefusedFirstConnectionWarnsOnceAndDoesNotRetry) {
  // Only the first upgrade is refused. A retry would be accepted, and would show up as a second
  // upgrade and as a "ws-connected" event.
  server_.refuseUpgrades(1, 401);
  // Capture has to begin before the sign-in, since the warning is written during the dial.
  testing::internal::CaptureStdout();
  log::setUp(stdout);
  signIn("me", "the-token-value");
  app_->stopHeartbeat();  // joins whatever threads the client had: none
  std::string logged = testing::internal::GetCapturedStdout();
  // The client object remains after a failed dial, so having a client and being connected are
  // separate questions.
  EXPECT_TRUE(app_->hasWSClient());
  EXPECT_FALSE(app_->wsIsConnected());
  EXPECT_NE(logged.find("ws connect failed error=\"ws dial: websocket handshake: bad handshake "
                        "(http status 401)\""),
            std::string::npos)
      << logged;
  // The token travels in the query of the dialled address, as "/ws?token=..." so an error text
  // that quoted the address would put it in the log.
  EXPECT_EQ(logged.find("the-token-value"), std::string::npos);
  EXPECT_EQ(server_.upgrades().size(), 1u);
  EXPECT_TRUE(shell_.eventsBesideLedger().empty());
}

TEST_F(AppRealtime, SignOutStopsTheClientWithOneDisconnect) {
  signIn("me", "tok");
  ASSERT_TRUE(app_->wsIsConnected());
  app_->stopHeartbeat();
  // Holds as soon as stopHeartbeat returns, with no waiting. The server notices the closed
  // connection in its own time, hence the wait further down.
  EXPECT_FALSE(app_->wsIsConnected());
  EXPECT_TRUE(app_->hasWSClient());  // the stopped client of the last sign-in
  EXPECT_EQ(names(), (std::vector<std::string>{"ws-connected", "ws-disconnected"}));
  ASSERT_TRUE(waitUntil([&] { return server_.openConnections() == 0; }));
  // Still one: a deliberate stop must not set off a reconnect.
  EXPECT_EQ(server_.upgrades().size(), 1u);
}

TEST_F(AppRealtime, NewSignInStopsThePreviousClientFirst) {
  signIn("me", "first");
  ASSERT_TRUE(app_->wsIsConnected());
  signIn("other", "second");
  ASSERT_TRUE(app_->wsIsConnected());
  // The middle entry proves the order: the old client reports its end before the new one reports
  // its connection.
  EXPECT_EQ(names(), (std::vector<std::string>{"ws-connected", "ws-disconnected", "ws-connected"}));
  auto upgrades = server_.upgrades();
  // Must hold before the second element is read below.
  ASSERT_EQ(upgrades.size(), 2u);
  EXPECT_EQ(upgrades[1].target, "/ws?token=second");
  // Until the server has dropped the old connection, sendToAll could write to both and the check
  // below would be less clear.
  ASSERT_TRUE(waitUntil([&] { return server_.openConnections() == 1; }));

  // Only the new client is served: a frame reaches the page once.
  server_.sendToAll(R"({"type":"contact-accepted","from":"x"})");
  // For one frame the generic event comes last, so once it is there the count of
  // "contact-accepted" is final.
  ASSERT_TRUE(waitUntil([&] { return count("ws-message") == 1; }));
  EXPECT_EQ(count("contact-accepted"), 1u);
}

TEST_F(AppRealtime, ShutdownDisconnectsAndDestructionJoins) {
  signIn("me", "tok");
  ASSERT_TRUE(app_->wsIsConnected());
  // With so short a unit, a reconnect wrongly begun after the shutdown would come quickly enough
  // to be seen in the upgrade count.
  app_->setWSBackoffUnitForTesting(std::chrono::milliseconds(5));
  app_->shutdown();
  EXPECT_FALSE(app_->wsIsConnected());
  // The connection state is already false when shutdown returns, but the event may follow a little
  // later, so it is waited for.
  ASSERT_TRUE(waitUntil([&] { return count("ws-disconnected") == 1; }));
  // Destroying App joins the client's threads. After that nothing can add an event or dial again,
  // which makes the two final checks conclusive; shell_ and server_ are still alive to be asked.
  app_.reset();
  EXPECT_EQ(names(), (std::vector<std::string>{"ws-connected", "ws-disconnected"}));
  EXPECT_EQ(server_.upgrades().size(), 1u);
}

}  // namespace
}  // namespace tamrok
