// The end of a session: a 401 to a request of a signed-in user ends it once (signed out,
// realtime stopped, the kept session forgotten, "session-ended" for the page), and what does not:
// a sign-in endpoint's 401, a refusal while signed out, a refusal of an earlier session's token.
// Also the kept session: keeping, forgetting, restoring at start (confirmed, refused, offline).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/bindings/bindings.h"
#include "app/session/session_store.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"

namespace tamrok {
namespace {

using test::TestResponse;

// A password store in memory, shared with the test after App takes it.
struct StoreContents {
  std::mutex mutex;
  bool available = true;
  std::map<std::string, keyring::StoredSession> kept;  // by service address
  int erases = 0;
};

class MemoryStore final : public SessionStore {
 public:
  explicit MemoryStore(std::shared_ptr<StoreContents> c) : c_(std::move(c)) {}
  bool available() override {
    std::lock_guard lock(c_->mutex);
    return c_->available;
  }
  Status keep(const std::string& api, const keyring::StoredSession& s) override {
    std::lock_guard lock(c_->mutex);
    c_->kept[api] = s;
    return {};
  }
  Result<std::optional<keyring::StoredSession>> load(const std::string& api) override {
    std::lock_guard lock(c_->mutex);
    auto it = c_->kept.find(api);
    if (it == c_->kept.end()) return std::optional<keyring::StoredSession>();
    return std::optional<keyring::StoredSession>(it->second);
  }
  Status erase(const std::string& api) override {
    std::lock_guard lock(c_->mutex);
    ++c_->erases;
    c_->kept.erase(api);
    return {};
  }

 private:
  std::shared_ptr<StoreContents> c_;
};

const std::string kProfile =
    R"({"id":"u1","username":"ann","email":"a@b.c","avatar_url":"http://pic"})";

class SessionEnd : public ::testing::Test {
 protected:
  void SetUp() override { app_ = startApp(server_.url()); }

  std::unique_ptr<App> startApp(const std::string& apiURL) {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->setSessionStoreForTesting(std::make_unique<MemoryStore>(store_));
    // The realtime channel of a restored session dials a closed loopback port.
    app->startup(shell_, test::fixedSources(apiURL, "ws://127.0.0.1:9/ws"));
    return app;
  }

  Result<json::Value> call(std::string_view name, json::Value args = json::Value::array()) {
    return callBound(*app_, name, args);
  }
  static std::string show(const Result<json::Value>& r) {
    return r ? r->dump() : "error: " + r.error().text;
  }
  int endedEvents() const {
    int n = 0;
    for (const auto& e : shell_.events()) {
      if (e.name == "session-ended") {
        EXPECT_FALSE(e.payload.has_value());
        ++n;
      }
    }
    return n;
  }
  void keep(const std::string& api, const std::string& token) {
    std::lock_guard lock(store_->mutex);
    store_->kept[api] = keyring::StoredSession{"u1", token, "rt"};
  }
  bool kept(const std::string& api) {
    std::lock_guard lock(store_->mutex);
    return store_->kept.count(api) > 0;
  }

  test::TempDir home_;
  test::FakeShell shell_;
  test::TestHttpServer server_;
  std::shared_ptr<StoreContents> store_ = std::make_shared<StoreContents>();
  std::unique_ptr<App> app_;
};

TEST(SessionEndRule, WhichAnswersEndASession) {
  struct Case {
    int status;
    const char* path;
    bool ends;
  };
  const Case cases[] = {
      {401, "/api/v1/contacts", true},
      {401, "/api/v1/relay/download/t1", true},
      {401, "/api/v1/users/me", true},
      // the sign-in endpoints answer 401 for a wrong password: not about the session held
      {401, "/api/v1/auth/login", false},
      {401, "/api/v1/auth/register", false},
      {401, "/api/v1/auth/google/desktop/poll?state=s", false},
      {401, "/api/v1/auth/logout", false},
      // other refusals are errors of their own call
      {403, "/api/v1/contacts", false},
      {400, "/api/v1/contacts", false},
      {500, "/api/v1/users/me", false},
      {200, "/api/v1/users/me", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServiceClient::endsSession(c.status, c.path), c.ends) << c.status << " " << c.path;
  }
}

TEST_F(SessionEnd, RefusalOfAnyCallEndsTheSessionOnce) {
  struct Case {
    const char* method;
    const char* path;
    const char* op;
    json::Value args;
  };
  const Case cases[] = {
      {"GET", "/api/v1/contacts", "GetContacts", json::Value::array()},
      {"POST", "/api/v1/contacts/u2", "SendContactRequest", json::Value::array({"u2"})},
      {"GET", "/api/v1/users/me", "GetCurrentUser", json::Value::array()},
      {"GET", "/api/v1/relay/download/t1", "DownloadFile",
       json::Value::array({"t1", home_.str() + "/out.bin"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const int endedBefore = endedEvents();
    server_.route(c.method, c.path, TestResponse{401, {}, "invalid token\n"});
    app_->setSession({"u1", "at-" + std::string(c.op), "rt"});
    keep(server_.url(), "at-" + std::string(c.op));

    EXPECT_FALSE(call(c.op, c.args));
    EXPECT_FALSE(app_->isAuthenticated());
    EXPECT_FALSE(kept(server_.url()));
    EXPECT_EQ(endedEvents(), endedBefore + 1);

    // Signed out now: the same call is refused here or goes without a token, and ends nothing.
    const std::size_t before = server_.requestsTo(c.path).size();
    EXPECT_FALSE(call(c.op, c.args));
    const auto sent = server_.requestsTo(c.path);
    for (std::size_t i = before; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].header("Authorization"), std::nullopt);
    }
    EXPECT_EQ(endedEvents(), endedBefore + 1);
  }
}

TEST_F(SessionEnd, WhatDoesNotEndTheSession) {
  server_.route("POST", "/api/v1/auth/login", TestResponse{401, {}, "invalid credentials\n"});
  server_.route("GET", "/api/v1/contacts", TestResponse{403, {}, "forbidden\n"});
  app_->setSession({"u1", "at", "rt"});

  // a wrong password while signed in
  EXPECT_EQ(show(call("Login", json::Value::array({"a@b.c", "wrong"}))),
            "error: API error 401: invalid credentials\n");
  // another refusal
  EXPECT_EQ(show(call("GetContacts")), "error: API error 403: forbidden\n");
  EXPECT_TRUE(app_->isAuthenticated());
  EXPECT_EQ(endedEvents(), 0);

  // a 401 while signed out carried no token: nothing to end
  app_->setSession({});
  server_.route("GET", "/api/v1/vapid", TestResponse{401, {}, "no\n"});
  EXPECT_FALSE(app_->service().call("GET", "/api/v1/vapid", std::nullopt, false));
  EXPECT_EQ(endedEvents(), 0);
}

TEST_F(SessionEnd, RefusalOfAnEarlierSessionLeavesTheNewOneAlone) {
  // The answer about token "old" arrives after the user signed in again as "new".
  server_.route("GET", "/api/v1/contacts", [&](const test::ReceivedRequest& r) {
    app_->setSession({"u2", "new", ""});
    EXPECT_EQ(r.header("Authorization"), "Bearer old");
    return TestResponse{401, {}, "invalid token\n"};
  });
  app_->setSession({"u1", "old", ""});
  EXPECT_FALSE(call("GetContacts"));
  EXPECT_EQ(app_->session().accessToken, "new");
  EXPECT_EQ(endedEvents(), 0);
}

TEST_F(SessionEnd, KeepForgetAndSignOut) {
  EXPECT_EQ(show(call("KeepSession", json::Value::array({true}))), "error: not authenticated");
  EXPECT_EQ(show(call("KeepSession", json::Value::array({"yes"}))),
            "error: KeepSession: argument 1 must be a boolean");
  EXPECT_EQ(show(call("SessionStoreAvailable")), "true");
  store_->available = false;
  EXPECT_EQ(show(call("SessionStoreAvailable")), "false");

  app_->setSession({"u1", "at", "rt"});
  EXPECT_EQ(show(call("KeepSession", json::Value::array({true}))), "null");
  {
    std::lock_guard lock(store_->mutex);
    ASSERT_EQ(store_->kept.count(server_.url()), 1u);
    const auto& s = store_->kept[server_.url()];
    EXPECT_EQ(s.userID + "|" + s.accessToken + "|" + s.refreshToken, "u1|at|rt");
  }
  EXPECT_EQ(show(call("KeepSession", json::Value::array({false}))), "null");
  EXPECT_FALSE(kept(server_.url()));

  EXPECT_EQ(show(call("KeepSession", json::Value::array({true}))), "null");
  server_.route("POST", "/api/v1/auth/logout", TestResponse{204, {}, ""});
  EXPECT_EQ(show(call("Logout")), "null");
  EXPECT_FALSE(kept(server_.url()));
}

TEST_F(SessionEnd, RestoreAtStart) {
  // nothing kept for this address (a session of another address stays where it is)
  keep("http://127.0.0.1:9", "elsewhere");
  EXPECT_EQ(show(call("RestoreSession")), "null");
  EXPECT_FALSE(app_->isAuthenticated());
  EXPECT_TRUE(server_.requests().empty());

  // confirmed: the profile fills the result
  server_.route("GET", "/api/v1/users/me", TestResponse{200, {}, kProfile});
  keep(server_.url(), "kept-at");
  EXPECT_EQ(show(call("RestoreSession")),
            R"({"user_id":"u1","username":"ann","email":"a@b.c","avatar_url":"http://pic",)"
            R"("access_token":"kept-at","refresh_token":"rt"})");
  EXPECT_EQ(app_->session().accessToken, "kept-at");
  EXPECT_EQ(server_.requestsTo("/api/v1/users/me").back().header("Authorization"),
            "Bearer kept-at");

  // refused: forgotten, signed out, and no "session-ended" (nobody was signed in on the page)
  app_->setSession({});
  server_.route("GET", "/api/v1/users/me", TestResponse{401, {}, "invalid token\n"});
  EXPECT_EQ(show(call("RestoreSession")), "null");
  EXPECT_FALSE(app_->isAuthenticated());
  EXPECT_FALSE(kept(server_.url()));
  EXPECT_TRUE(kept("http://127.0.0.1:9"));
  EXPECT_EQ(endedEvents(), 0);
}

TEST_F(SessionEnd, RestoreOfflineUsesTheKeptSession) {
  test::TestHttpServer closed;
  const std::string gone = closed.url();
  closed.stop();
  auto app = startApp(gone);
  keep(gone, "kept-at");
  EXPECT_EQ(
      show(callBound(*app, "RestoreSession", json::Value::array())),
      R"({"user_id":"u1","username":"","email":"","access_token":"kept-at","refresh_token":"rt"})");
  EXPECT_EQ(app->session().accessToken, "kept-at");
  EXPECT_TRUE(kept(gone));
}

}  // namespace
}  // namespace tamrok
