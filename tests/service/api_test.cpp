// The request operations against a real server: what is sent, and how each answer turns into a
// result or the error text the page shows.

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/temp_dir.h"
#include "helpers/test_http_server.h"
#include "records/user.h"

namespace tamrok {
namespace {

using test::ReceivedRequest;
using test::TestResponse;

// Every test gets its own temporary home, fake shell, local HTTP server and an App pointed at that
// server. Members are destroyed in reverse order of declaration, so app_ goes first, while the
// shell and server it was started with still exist. Keep it declared last.
class ApiRequests : public ::testing::Test {
 protected:
  void SetUp() override { app_ = startApp(server_.url()); }

  // The address is a parameter so that a test can start a further App against another one. Such an
  // App shares home_ and shell_ with app_, and the caller owns it.
  std::unique_ptr<App> startApp(const std::string& apiURL) {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, test::fixedSources(apiURL));
    return app;
  }

  // The one request the server saw last; fails the test when there was none.
  ReceivedRequest lastRequest() const {
    const auto all = server_.requests();
    // ADD_FAILURE marks the test as failed but does not leave the function, so an empty request is
    // returned; calling back() on an empty list would be undefined.
    if (all.empty()) {
      ADD_FAILURE() << "no request arrived";
      return {};
    }
    return all.back();
  }

  // A success becomes "<succeeded>", so a comparison with an expected error text fails readably
  // instead of asking a successful result for its error.
  static std::string errorOf(const Result<std::optional<json::Value>>& r) {
    return r ? "<succeeded>" : r.error().text;
  }

  test::TempDir home_;
  test::FakeShell shell_;
  test::TestHttpServer server_;
  std::unique_ptr<App> app_;
};

TEST_F(ApiRequests, AnswersBecomeResultsOrErrorTexts) {
  // One answer and how call() must report it. The same status and body can appear twice with
  // different wantResult: 204 with "" is "EOF" when a value is wanted and a plain success when
  // none is.
  struct Case {
    int status;
    std::string body;
    bool wantResult;
    std::string wantError;  // "" for success
    // The default lets rows that expect an error or no value leave this out; it is compared only
    // when a wanted value arrived.
    json::Value wantValue = nullptr;
  } cases[] = {
      {200, "{\"a\":1}", true, "", json::Value{{"a", 1}}},
      {201, "[1,2]", true, "", json::Value{1, 2}},
      {299, "\"edge\"", true, "", json::Value("edge")},
      // text after the first value is not looked at
      {200, "{\"a\":2}\n{\"b\":3} trailing words", true, "", json::Value{{"a", 2}}},
      // an empty success body cannot hold a value
      {204, "", true, "EOF"},
      {204, "", false, ""},
      {200, "anything at all", false, ""},
      // outside 200..299: the raw body, as it came
      {300, "multiple choices", true, "API error 300: multiple choices"},
      {401, "{\"error\":\"invalid token\"}\n", false,
       "API error 401: {\"error\":\"invalid token\"}\n"},
      {500, "", true, "API error 500: "},
      {500, "", false, "API error 500: "},
      {502, "  line one\r\nline two\n\n", true, "API error 502:   line one\r\nline two\n\n"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The row number gives each row a path of its own, such as /api/v1/case/0, so a route
    // registered for an earlier row does not name the path of a later one.
    const std::string path = "/api/v1/case/" + std::to_string(i);
    server_.route("GET", path, TestResponse{c.status, {}, c.body});
    auto result = app_->service().call("GET", path, std::nullopt, c.wantResult);
    const std::string label = std::to_string(c.status) + " " + c.body;
    // Rows with an error text end here, because the checks below dereference the result and would
    // be invalid on a failure.
    if (!c.wantError.empty()) {
      EXPECT_EQ(errorOf(result), c.wantError) << label;
      continue;
    }
    ASSERT_TRUE(result) << label << ": " << result.error().text;
    if (c.wantResult) {
      ASSERT_TRUE(result->has_value()) << label;
      // The first star opens the Result, the second the optional inside it; both were asserted
      // just above.
      EXPECT_EQ(**result, c.wantValue) << label;
    } else {
      // Without a wanted result the body is not parsed: "anything at all" is no JSON, yet the call
      // succeeds and the optional stays empty.
      EXPECT_FALSE(result->has_value()) << label;
    }
  }
}

TEST_F(ApiRequests, MalformedSuccessBodyFailsWithTheReadersOwnText) {
  // The status is a success, so the failure comes from reading the body. Its text has five
  // characters, and the end of input is reported one past them, at column 6.
  server_.route("GET", "/api/v1/broken", TestResponse{200, {}, "{\"a\":"});
  auto result = app_->service().call("GET", "/api/v1/broken", std::nullopt, true);
  EXPECT_EQ(errorOf(result),
            "parse error at line 1, column 6: syntax error while parsing value - unexpected end "
            "of input; expected '[', '{', or a literal");
}

TEST_F(ApiRequests, RequestCarriesMethodPathTypeAndBody) {
  // One wildcard route answers all rows, whatever their method, since only the request matters
  // here.
  server_.route("*", "/api/v1/*", TestResponse{200, {}, "{}"});
  struct Case {
    std::string method;
    std::string path;
    std::optional<json::Value> body;
    const char* wantContentType;  // nullptr: no header at all
    std::string wantBody;
  } cases[] = {
      {"GET", "/api/v1/users?q=a+b&page=1&page_size=20", std::nullopt, nullptr, ""},
      {"DELETE", "/api/v1/contacts/c1", std::nullopt, nullptr, ""},
      // POST and PUT are JSON requests even with nothing in them
      {"POST", "/api/v1/auth/logout", std::nullopt, "application/json", ""},
      {"PUT", "/api/v1/contacts/c1/accept", std::nullopt, "application/json", ""},
      // keys sorted, compact, one line feed after the value
      {"POST", "/api/v1/auth/register",
       json::Value{{"username", "ann"}, {"email", "a@b.c"}, {"password", "pw"}}, "application/json",
       "{\"email\":\"a@b.c\",\"password\":\"pw\",\"username\":\"ann\"}\n"},
      {"PUT", "/api/v1/users/me", json::Value{{"username", "<b>&"}}, "application/json",
       "{\"username\":\"\\u003cb\\u003e\\u0026\"}\n"},
  };
  for (const Case& c : cases) {
    const std::string label = c.method + " " + c.path;
    auto result = app_->service().call(c.method, c.path, c.body, false);
    // This must stop the test on failure: if nothing was sent, lastRequest() would return the
    // request of the row before.
    ASSERT_TRUE(result) << label << ": " << result.error().text;
    const ReceivedRequest r = lastRequest();
    EXPECT_EQ(r.method, c.method) << label;
    // The target is compared with its query, so the path given to call() has to go out unchanged,
    // "a+b" included.
    EXPECT_EQ(r.target, c.path) << label;
    EXPECT_EQ(r.body, c.wantBody) << label;
    // A null pointer must not reach the string comparison below, so a missing header is checked
    // separately. Comparing with nullopt also tells a missing header from an empty one.
    if (c.wantContentType == nullptr) {
      EXPECT_EQ(r.header("Content-Type"), std::nullopt) << label;
    } else {
      EXPECT_EQ(r.header("Content-Type"), c.wantContentType) << label;
    }
  }
}

TEST_F(ApiRequests, AuthorizationFollowsTheSession) {
  server_.route("GET", "/api/v1/users/me", TestResponse{200, {}, "{}"});
  // The order of the rows matters: all use the same App, and the last one signs out again after a
  // token was in use, which shows that the header disappears with the session.
  struct Case {
    Session session;
    std::optional<std::string> wantAuthorization;
  } cases[] = {
      {{}, std::nullopt},
      {{"u1", "tok-1", "refresh"}, "Bearer tok-1"},
      // signed in without a token still sends no empty header
      {{"u1", "", ""}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    app_->setSession(c.session);
    auto result = app_->service().call("GET", "/api/v1/users/me", std::nullopt, false);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(lastRequest().header("Authorization"), c.wantAuthorization)
        << "token \"" << c.session.accessToken << "\"";
  }
}

TEST_F(ApiRequests, BodyThatCannotBeEncodedIsNeverSent) {
  // The bytes FF and FE cannot occur in UTF-8, so the name has no JSON encoding. No route is
  // needed, as the call has to fail before anything is sent.
  auto result = app_->service().call("POST", "/api/v1/x", json::Value{{"name", "\xff\xfe"}}, false);
  EXPECT_TRUE(errorOf(result).starts_with("failed to encode request: ")) << errorOf(result);
  EXPECT_TRUE(server_.requests().empty());
}

// A closed port gives a well-formed address that fails on connecting, while the unclosed bracket
// fails before there is a request. Only the start of each text is compared; what follows it is
// left open.
TEST_F(ApiRequests, UnreachableOrMalformedAddressFails) {
  struct Case {
    std::string apiURL;
    std::string wantPrefix;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()), "request failed: "},
      {"http://[::1", "failed to create request: "},
  };
  for (const Case& c : cases) {
    // The address is handed over at startup, so each row starts its own App, which ends with the
    // turn of the loop.
    auto app = startApp(c.apiURL);
    auto result = app->service().call("GET", "/api/v1/users/me", std::nullopt, true);
    EXPECT_TRUE(errorOf(result).starts_with(c.wantPrefix)) << c.apiURL << ": " << errorOf(result);
  }
}

TEST_F(ApiRequests, HelpersWithoutResultReportOnlyTheStatus) {
  server_.route("*", "/api/v1/ok", TestResponse{204, {}, ""});
  server_.route("*", "/api/v1/gone", TestResponse{410, {}, "gone"});
  EXPECT_TRUE(app_->service().post("/api/v1/ok"));
  EXPECT_TRUE(app_->service().put("/api/v1/ok"));
  EXPECT_TRUE(app_->service().del("/api/v1/ok"));
  // All three requests are made while the list is built, before the loop body first runs.
  for (Status s : {app_->service().post("/api/v1/gone"), app_->service().put("/api/v1/gone"),
                   app_->service().del("/api/v1/gone")}) {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "API error 410: gone");
  }
}

TEST_F(ApiRequests, TypedHelpersDecodeIntoTheRecord) {
  // Three tolerances in one reply: the upper-case keys still match their fields, the unknown
  // "extra" is ignored, and so is the text after the first value.
  server_.route("GET", "/api/v1/users/me",
                TestResponse{200, {}, "{\"ID\":\"u7\",\"USERNAME\":\"ann\",\"extra\":true} tail"});
  server_.route("PUT", "/api/v1/users/me", TestResponse{200, {}, "{\"id\":\"u7\",\"username\":5}"});
  server_.route("POST", "/api/v1/empty", TestResponse{204, {}, ""});

  auto user = app_->service().get<records::User>("/api/v1/users/me");
  ASSERT_TRUE(user) << user.error().text;
  EXPECT_EQ(user->ID, "u7");
  EXPECT_EQ(user->Username, "ann");

  // a value of the wrong type fails the whole decode, with the decoder's text unwrapped
  auto wrongType =
      app_->service().put<records::User>("/api/v1/users/me", json::Value{{"username", "x"}});
  // The valid "id" in the same reply does not rescue the call; no partly filled record is
  // returned.
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.error().text, "json: cannot decode number 5 into \"username\" (text)");

  // A typed helper always needs a value, so the empty 204 that plain post() accepts is an error
  // here.
  auto empty = app_->service().post<records::User>("/api/v1/empty", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "EOF");
}

}  // namespace
}  // namespace tamrok
