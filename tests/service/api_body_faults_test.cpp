// Answers whose body goes wrong after the head arrived: a failure status reports what was read
// before the body broke off, and an operation that reads no result succeeds on the status alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "helpers/fake_shell.h"
#include "helpers/raw_reply_server.h"
#include "helpers/temp_dir.h"

namespace tamrok {
namespace {

using test::RawReplyServer;

class ApiBodyFaults : public ::testing::Test {
 protected:
  std::unique_ptr<App> startApp(const RawReplyServer& server) {
    auto app = std::make_unique<App>(AppPaths::fromHome(home_.str()));
    app->startup(shell_, test::fixedSources(server.url()));
    app->setSession({"u1", "tok", ""});
    return app;
  }

  static std::string show(const Status& s) { return s ? "<succeeded>" : s.error().text; }

  test::TempDir home_;
  test::FakeShell shell_;
};

TEST_F(ApiBodyFaults, ErrorBodyCutShortKeepsWhatArrived) {
  struct Case {
    std::string reply;
    std::string want;
  } cases[] = {
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\npartial body",
       "API error 500: partial body"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n", "API error 404: "},
      // a chunked body that stops inside a chunk
      {"HTTP/1.1 409 Conflict\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n20\r\nsec",
       "API error 409: firstsec"},
  };
  for (const Case& c : cases) {
    RawReplyServer server(c.reply, RawReplyServer::After::Close);
    auto app = startApp(server);
    EXPECT_EQ(show(app->service().post("/api/v1/x")), c.want);
    auto typed = app->service().get<records::User>("/api/v1/users/me");
    EXPECT_EQ(typed ? "<succeeded>" : typed.error().text, c.want);
  }
}

TEST_F(ApiBodyFaults, SuccessWithoutResultDoesNotNeedTheBody) {
  struct Case {
    std::string label;
    std::string reply;
    RawReplyServer::After after;
  } cases[] = {
      {"cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome", RawReplyServer::After::Close},
      // never finishes: the operation must not wait for it (the time limit is two minutes)
      {"stalled", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome",
       RawReplyServer::After::Hold},
      {"stalled chunked", "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n",
       RawReplyServer::After::Hold},
  };
  for (const Case& c : cases) {
    RawReplyServer server(c.reply, c.after);
    auto app = startApp(server);
    EXPECT_EQ(show(app->service().post("/api/v1/contacts/u2")), "<succeeded>") << c.label;
    EXPECT_EQ(show(app->service().put("/api/v1/contacts/u2/accept")), "<succeeded>") << c.label;
    EXPECT_EQ(show(app->service().del("/api/v1/contacts/u2")), "<succeeded>") << c.label;
    EXPECT_EQ(show(app->Logout()), "<succeeded>") << c.label;
  }
}

TEST_F(ApiBodyFaults, SuccessWithResultStillNeedsAWholeValue) {
  RawReplyServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"id\":",
                        RawReplyServer::After::Close);
  auto app = startApp(server);
  auto user = app->service().get<records::User>("/api/v1/users/me");
  ASSERT_FALSE(user);
  EXPECT_TRUE(user.error().text.starts_with("request failed: ")) << user.error().text;
}

}  // namespace
}  // namespace tamrok
