// A refusal with an endless body: each kind of request keeps the first ErrorBody::kLimit bytes
// for its error text and stops reading there. The server declares 100 MiB, sends 1 MiB and
// then holds the connection, so a client that kept reading would wait out its two-minute time
// limit instead of answering.

#include <gtest/gtest.h>

#include <functional>

#include "app/service/error_body.h"
#include "helpers/raw_reply_server.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

class LongRefusal : public test::RelayFixture {
 protected:
  static std::string endlessReply(int status) {
    std::string reply =
        "HTTP/1.1 " + std::to_string(status) +
        " Refused\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(100 << 20) +
        "\r\n\r\n";
    for (std::size_t i = 0; reply.size() < (1 << 20); ++i)
      reply += "refused " + std::to_string(i) + ". ";
    return reply;
  }
  // What a correct text holds: the prefix, then the first ErrorBody::kLimit bytes of the body.
  static std::string expectedText(const std::string& prefix, const std::string& reply) {
    const std::string body = reply.substr(reply.find("\r\n\r\n") + 4, ErrorBody::kLimit);
    return prefix + body + std::string(ErrorBody::kTruncatedMark);
  }
};

TEST_F(LongRefusal, EveryRequestKindKeepsTheFirstPartAndStopsReading) {
  const std::string source = writeFile("up.bin", "a small file");
  struct Case {
    int status;
    std::string prefix;
    std::function<std::string(App&)> run;
  } cases[] = {
      {500,
       "API error 500: ", [](App& app) { return app.service().post("/api/v1/x").error().text; }},
      {503, "API error 503: ",
       [](App& app) { return app.service().get<records::User>("/api/v1/users/me").error().text; }},
      {502, "download error 502: ",
       [this](App& app) {
         return app.DownloadFile("t-1", (files_.path() / "got.bin").string()).error().text;
       }},
      {413, "upload error 413: ",
       [&source](App& app) { return app.SendFile("peer", source).error().text; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string reply = endlessReply(c.status);
    test::RawReplyServer server(reply, test::RawReplyServer::After::Hold);
    auto app = startApp(server.url());
    EXPECT_EQ(c.run(*app), expectedText(c.prefix, reply));
  }
  // The failed download left nothing beside where it would have gone.
  EXPECT_EQ(listTree(files_.path()), (std::vector<std::string>{"up.bin"}));
}

}  // namespace
}  // namespace tamrok
