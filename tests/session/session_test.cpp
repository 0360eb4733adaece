// Opening and closing a session against a real server: what each sign-in sends, what it stores,
// what the page receives, and sign-out when the service cannot be reached.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/bindings/bindings.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"
#include "support/logger.h"

namespace tamrok {
namespace {

using test::TestResponse;

// Each test scripts replies on a local HTTP server, calls an App method by its bound name with
// JSON arguments, then checks three things: the JSON or error text returned, the session held
// afterwards, and the requests the server received. SetUp starts an App on that server's address,
// and gtest builds a new fixture for each test, so no session passes from one test to another.
// Table-driven tests do share one App and one server across their cases, so they reset the session
// or route in the loop, and request lists keep growing from case to case.
class SessionOps : public ::testing::Test {
 protected:
  void SetUp() override { app_ = startApp(server_.url()); }

  // Returns the App without storing it, so a test can replace the one from SetUp with an App aimed
  // at another address.
  std::unique_ptr<App> startApp(const std::string& apiURL) {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, test::fixedSources(apiURL));
    return app;
  }

  Result<json::Value> call(std::string_view name, json::Value args) {
    return callBound(*app_, name, args);
  }
  // Turns success and failure into one string, so a single comparison covers both the outcome and
  // the exact error text. A call with nothing to return shows as "null".
  static std::string show(const Result<json::Value>& r) {
    return r ? r->dump() : "error: " + r.error().text;
  }
  // Joins user, access token and refresh token with bars, so a signed-out session reads "||".
  static std::string show(const Session& s) {
    return s.userID + "|" + s.accessToken + "|" + s.refreshToken;
  }

  test::TempDir home_;
  test::FakeShell shell_;
  test::TestHttpServer server_;
  // Declared last and therefore destroyed first, while the shell, server and home folder it was
  // started with still exist.
  std::unique_ptr<App> app_;
};

const std::string kProfile =
    R"({"id":"u1","username":"Ann Profile","email":"ann@profile","avatar_url":"http://pic"})";

TEST_F(SessionOps, LoginStoresTheReplyAndReturnsItUnchanged) {
  server_.route("POST", "/api/v1/auth/login",
                TestResponse{200,
                             {},
                             R"({"user_id":"u1","username":"ann","email":"a@b.c",)"
                             R"("avatar_url":null,"access_token":"at","refresh_token":"rt"})"});
  // The spaces around the password are deliberate: the request body checked below must carry them
  // untrimmed.
  auto r = call("Login", json::Value::array({"a@b.c", " pw "}));
  // The reply's null avatar_url is left out of the result instead of being passed on as null.
  EXPECT_EQ(show(r), R"({"user_id":"u1","username":"ann","email":"a@b.c","access_token":"at",)"
                     R"("refresh_token":"rt"})");
  EXPECT_EQ(show(app_->session()), "u1|at|rt");

  const auto sent = server_.requestsTo("/api/v1/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  // The comparison is exact, including the newline that ends the JSON body.
  EXPECT_EQ(sent[0].body, "{\"email\":\"a@b.c\",\"password\":\" pw \"}\n");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  // the profile is not fetched at login
  EXPECT_TRUE(server_.requestsTo("/api/v1/users/me").empty());
  EXPECT_EQ(app_->Greet("Bo"), "Hello Bo! You are logged in as u1");
}

TEST_F(SessionOps, RefusedLoginLeavesThePreviousSession) {
  server_.route("POST", "/api/v1/auth/login", TestResponse{401, {}, "invalid credentials\n"});
  // A session is set first, because a refusal that wrongly cleared or overwrote it would go
  // unnoticed from a signed-out start.
  app_->setSession({"u0", "old", "old-refresh"});
  EXPECT_EQ(show(call("Login", json::Value::array({"a@b.c", "wrong"}))),
            "error: API error 401: invalid credentials\n");
  EXPECT_EQ(show(app_->session()), "u0|old|old-refresh");
}

// Tokens alone do not make a signed-in client. The page still receives the reply with an empty
// user_id, but GetContacts then fails with the client's own "not authenticated" and not with an
// API error.
TEST_F(SessionOps, ReplyWithoutUserIDLeavesTheClientSignedOut) {
  server_.route("POST", "/api/v1/auth/login",
                TestResponse{200, {}, R"({"access_token":"at","refresh_token":"rt"})"});
  auto r = call("Login", json::Value::array({"a@b.c", "pw"}));
  EXPECT_EQ(show(r),
            R"({"user_id":"","username":"","email":"","access_token":"at","refresh_token":"rt"})");
  EXPECT_FALSE(app_->isAuthenticated());
  EXPECT_EQ(show(call("GetContacts", json::Value::array())), "error: not authenticated");
}

TEST_F(SessionOps, RegisterTakesNameAndMailFromTheProfile) {
  server_.route("POST", "/api/v1/auth/register",
                TestResponse{201,
                             {},
                             R"({"user_id":"u1","username":"ann","email":"a@b.c",)"
                             R"("access_token":"at","refresh_token":"ignored"})"});
  struct Case {
    std::string label;
    Session before;
    TestResponse profile;
    std::string wantResult;
    std::string wantSession;
  } cases[] = {
      {"profile fetched",
       {},
       {200, {}, kProfile},
       R"({"user_id":"u1","username":"Ann Profile","email":"ann@profile","access_token":"at"})",
       "u1|at|"},
      // the profile request's failure is ignored
      {"profile refused",
       {},
       {500, {}, "boom"},
       R"({"user_id":"u1","username":"ann","email":"a@b.c","access_token":"at"})",
       "u1|at|"},
      // registration issues no refresh token and leaves the stored one as it was
      {"over an old session",
       {"u0", "old", "old-refresh"},
       {200, {}, R"({"id":"u1","username":"Ann Profile"})"},
       R"({"user_id":"u1","username":"Ann Profile","email":"","access_token":"at"})",
       "u1|at|old-refresh"},
  };
  for (const Case& c : cases) {
    // Needed for every case, since the previous registration leaves its own session behind.
    app_->setSession(c.before);
    server_.route("GET", "/api/v1/users/me", c.profile);
    EXPECT_EQ(show(call("Register", json::Value::array({"ann", "a@b.c", "pw"}))), c.wantResult)
        << c.label;
    EXPECT_EQ(show(app_->session()), c.wantSession) << c.label;
    // the profile request already carries the new token
    EXPECT_EQ(server_.requestsTo("/api/v1/users/me").back().header("Authorization"), "Bearer at")
        << c.label;
  }
  // The arguments are name, mail, password, while the body has its keys in alphabetical order.
  EXPECT_EQ(server_.requestsTo("/api/v1/auth/register").front().body,
            "{\"email\":\"a@b.c\",\"password\":\"pw\",\"username\":\"ann\"}\n");
}

TEST_F(SessionOps, BrowserSignInOpensOnlyWebAddresses) {
  struct Case {
    std::string authURL;
    bool opened;
  } cases[] = {
      {"https://accounts.example/o?state=s1&x=1", true},
      {"http://127.0.0.1:8080/auth/google/desktop/page?state=s1", true},
      {"HTTPS://accounts.example/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/relative/path", false},
      {"", false},
      {"mailto:someone@example.com", false},
  };
  for (const Case& c : cases) {
    // The "extra" field checks that only auth_url and state are handed on to the page.
    json::Value reply = {{"auth_url", c.authURL}, {"state", "s1"}, {"extra", 1}};
    server_.route("GET", "/api/v1/auth/google/desktop", TestResponse{200, {}, reply.dump()});
    const std::size_t openedBefore = shell_.opened().size();
    auto r = call("StartGoogleLogin", json::Value::array());
    // the state reaches the page either way
    EXPECT_EQ(show(r), json::Value({{"auth_url", c.authURL}, {"state", "s1"}}).dump()) << c.authURL;
    const auto opened = shell_.opened();
    // The shell's list grows over the loop, so the count is compared with the one taken before the
    // call. A wrong count stops the test before back() could be used on an empty list.
    ASSERT_EQ(opened.size(), openedBefore + (c.opened ? 1 : 0)) << c.authURL;
    if (c.opened) {
      EXPECT_EQ(opened.back(), c.authURL);
    }
  }
  // Opening the browser signs nobody in; the session arrives later, through polling.
  EXPECT_FALSE(app_->isAuthenticated());

  server_.route("GET", "/api/v1/auth/google/desktop", TestResponse{503, {}, "later"});
  const std::size_t openedBefore = shell_.opened().size();
  EXPECT_EQ(show(call("StartGoogleLogin", json::Value::array())), "error: API error 503: later");
  EXPECT_EQ(shell_.opened().size(), openedBefore);
}

TEST_F(SessionOps, PollEscapesTheStateAndChangesNothingUntilDone) {
  server_.route("GET", "/api/v1/auth/google/desktop/poll",
                TestResponse{404, {}, "sign-in not completed"});
  app_->setSession({"u0", "old", "r0"});
  EXPECT_EQ(show(call("PollGoogleLogin", json::Value::array({"a b/+&=\xC3\xA9~._-"}))),
            "error: API error 404: sign-in not completed");
  // Form encoding of the query value: the space becomes "+", a real "+" becomes %2B, the two UTF-8
  // bytes of the accented letter become %C3%A9, and "~._-" stay as they are.
  EXPECT_EQ(server_.requests().back().target,
            "/api/v1/auth/google/desktop/poll?state=a+b%2F%2B%26%3D%C3%A9~._-");
  EXPECT_EQ(show(app_->session()), "u0|old|r0");
}

TEST_F(SessionOps, PollSuccessMergesTheProfile) {
  // This route serves all cases; only the profile route changes inside the loop.
  server_.route(
      "GET", "/api/v1/auth/google/desktop/poll",
      TestResponse{200, {}, R"({"access_token":"at","refresh_token":"rt","user_id":"u1"})"});
  struct Case {
    std::string label;
    TestResponse profile;
    std::string want;
  } cases[] = {
      {"profile fetched",
       {200, {}, kProfile},
       R"({"user_id":"u1","username":"Ann Profile","email":"ann@profile",)"
       R"("avatar_url":"http://pic","access_token":"at","refresh_token":"rt"})"},
      {"profile without picture",
       {200, {}, R"({"id":"u1","username":"ann","avatar_url":null})"},
       R"({"user_id":"u1","username":"ann","email":"","access_token":"at","refresh_token":"rt"})"},
      // built from the reply alone: no refresh token in the result, though it is stored (a 401
      // here would end the new session at once: session_end_test.cpp)
      {"profile failing",
       {500, {}, "no"},
       R"({"user_id":"u1","username":"","email":"","access_token":"at","refresh_token":""})"},
  };
  for (const Case& c : cases) {
    // Starts signed out, so the "u1|at|rt" expected below can only come from this poll.
    app_->setSession({});
    server_.route("GET", "/api/v1/users/me", c.profile);
    EXPECT_EQ(show(call("PollGoogleLogin", json::Value::array({"s1"}))), c.want) << c.label;
    EXPECT_EQ(show(app_->session()), "u1|at|rt") << c.label;
  }
}

// Captures what the logger writes while it lives. The logger writes to standard output, which
// gtest can capture; it stays on standard output afterwards, as the client uses it.
class LogCapture {
 public:
  // The capture redirects the descriptor beneath stdout, so the stream given to the logger stays
  // valid during and after it.
  LogCapture() {
    log::setUp(stdout);
    ::testing::internal::CaptureStdout();
  }
  // Ends the capture when a failed ASSERT leaves the test before text() is called. gtest allows
  // one stdout capture at a time, so an open one would break the next LogCapture.
  ~LogCapture() {
    if (!taken_) ::testing::internal::GetCapturedStdout();
  }
  // Call it once at most, because reading the text also ends the capture. The flush comes first so
  // that buffered log lines are included.
  std::string text() {
    std::fflush(stdout);
    taken_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

TEST_F(SessionOps, LogoutAlwaysClearsTheSession) {
  struct Case {
    std::string label;
    TestResponse reply;
    bool warned;
  } cases[] = {
      {"accepted", {204, {}, ""}, false},
      {"refused", {500, {}, "boom"}, true},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a warning from one reply cannot count for the next.
    LogCapture log;
    server_.route("POST", "/api/v1/auth/logout", c.reply);
    app_->setSession({"u1", "at", "rt"});
    // Even the 500 reply gives "null": the page sees a successful sign-out, and the failure
    // appears only in the log.
    EXPECT_EQ(show(call("Logout", json::Value::array())), "null") << c.label;
    EXPECT_EQ(show(app_->session()), "||") << c.label;
    const auto sent = server_.requestsTo("/api/v1/auth/logout");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().header("Authorization"), "Bearer at") << c.label;
    EXPECT_EQ(sent.back().body, "") << c.label;
    const std::string text = log.text();
    const bool warned =
        text.find("logout API call failed, clearing local session") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.label << ": " << text;
  }
}

TEST_F(SessionOps, LogoutWithTheServiceUnreachable) {
  // Nothing listens on this port, so the request fails without any HTTP reply.
  app_ = startApp("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()));
  app_->setSession({"u1", "secret-token", "secret-refresh"});
  LogCapture log;
  EXPECT_EQ(show(call("Logout", json::Value::array())), "null");
  EXPECT_FALSE(app_->isAuthenticated());
  EXPECT_EQ(show(app_->session()), "||");
  const std::string text = log.text();
  EXPECT_NE(text.find("logout API call failed, clearing local session"), std::string::npos) << text;
  EXPECT_NE(text.find("error=\"request failed: "), std::string::npos) << text;
  // Both tokens contain "secret", so one search shows that neither was written to the log.
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // signed out again: nothing is sent any more
  EXPECT_EQ(show(call("GetCurrentUser", json::Value::array())), "error: not authenticated");
}

// Greet works from the stored user ID alone: it needs no token, sends no request, and signed out
// it ends with an empty name.
TEST_F(SessionOps, GreetNamesTheSignedInUser) {
  EXPECT_EQ(show(call("Greet", json::Value::array({"Ann"}))),
            "\"Hello Ann! You are logged in as \"");
  app_->setSession({"u1", "", ""});
  EXPECT_EQ(app_->Greet("Ann"), "Hello Ann! You are logged in as u1");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace tamrok
