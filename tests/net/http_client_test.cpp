// Final answers, transport failures, the time limit, and sharing one client between threads.

#include "net/http_client.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "body_fixtures.h"
#include "client_fixture.h"

namespace tamrok::test {
namespace {

using namespace std::chrono_literals;
using HttpClientStatus = HttpClientFixture;
using HttpClientFailure = HttpClientFixture;
using HttpClientConnections = HttpClientFixture;

// Each case gets its own path, /status/0 to /status/8, so one server holds all nine answers. An
// error status such as 404 or 500 still counts as a successful send: the result holds a head, and
// only the status inside tells them apart.
TEST_F(HttpClientStatus, EveryFinalAnswerComesBackWhateverItsStatus) {
  struct Case {
    int status;
    std::string body;
    HeaderPairs headers;
  } cases[] = {
      {200, "ok", {{"X-Answer", "plain"}}},
      {204, "", {}},
      {299, "edge of success", {}},
      // not a redirect to follow, even with a Location
      {300, "choices", {{"Location", "/elsewhere"}}},
      {304, "", {{"Location", "/elsewhere"}}},
      // a redirect status without Location cannot be followed
      {302, "nowhere to go", {}},
      {404, "missing", {}},
      {500, "boom\nsecond line\n", {}},
      {503, "", {{"Retry-After", "1"}}},
  };
  // Bait for a redirect that should not be followed. A client that went after the Location of the
  // 300 or 304 row would report 200 and "followed", and would also leave a request here for the
  // last check to find.
  server.route("*", "/elsewhere", TestResponse{200, {}, "followed"});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "/status/" + std::to_string(i);
    server.route("GET", path, TestResponse{c.status, c.headers, c.body});
    // A new sink for each case, so heads counts from zero and no body text carries over.
    CollectingSink sink;
    auto head = send("GET", server.url(path), {}, {}, &sink);
    ASSERT_TRUE(head) << c.status << ": " << head.error().text;
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(sink.heads, 1) << c.status;
    EXPECT_EQ(sink.status, c.status);
    EXPECT_EQ(sink.body, c.body) << c.status;
    for (const auto& [name, value] : c.headers) {
      // An absent header compares unequal to any value, so this covers both presence and content.
      EXPECT_EQ(head->header(name), value) << c.status << " " << name;
    }
  }
  EXPECT_TRUE(server.requestsTo("/elsewhere").empty());
}

// The server sends an informational answer ahead of the real one. Neither the result nor the sink
// may see it: one head, status 201, and only the final answer's headers.
TEST_F(HttpClientStatus, InterimAnswersAreSkipped) {
  for (int interim : {100, 103}) {
    TestResponse answer{201, {{"X-Final", "yes"}}, "created"};
    answer.interimStatus = interim;
    const std::string path = "/interim/" + std::to_string(interim);
    server.route("POST", path, answer);
    CollectingSink sink;
    auto head = send("POST", server.url(path), {}, bytes("x"), &sink);
    ASSERT_TRUE(head) << interim << ": " << head.error().text;
    EXPECT_EQ(head->status, 201);
    EXPECT_EQ(sink.heads, 1);
    EXPECT_EQ(sink.body, "created");
    EXPECT_EQ(head->header("X-Final"), "yes");
    EXPECT_EQ(head->header("X-Interim"), std::nullopt) << interim;
  }
}

TEST_F(HttpClientStatus, HeaderLookupIgnoresCaseAndTakesTheFirst) {
  // The two names differ only in case and the lookup below uses a third spelling, so "one" comes
  // back only if case is ignored and the first match wins.
  server.route("GET", "/h", TestResponse{200, {{"X-Twice", "one"}, {"x-twice", "two"}}, ""});
  auto head = send("GET", server.url("/h"));
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->header("X-TWICE"), "one");
  EXPECT_EQ(head->header("X-Missing"), std::nullopt);
}

// The prefix tells at which stage a request failed. The first seven rows are refused while the
// request is being built; the last three pass that step and fail when it is sent.
TEST_F(HttpClientFailure, RequestsThatCannotBeBuiltOrDeliveredFail) {
  // The ftp and ws rows expect the longer text about the scheme, so a mere connection failure at
  // this port would not satisfy them.
  const std::string closed = std::to_string(closedLoopbackPort());
  struct Case {
    std::string method;
    std::string url;
    std::string wantPrefix;
  } cases[] = {
      {"GET", "http://[::1", "failed to create request: "},
      {"GET", "http://127.0.0.1:99999/", "failed to create request: "},
      {"GET", "", "failed to create request: "},
      {"GET", "no scheme at all", "failed to create request: "},
      {"", server.url("/"), "failed to create request: "},
      {"GET /x", server.url("/"), "failed to create request: "},
      {"GET\r\nX-Injected: 1", server.url("/"), "failed to create request: "},
      {"GET", "ftp://127.0.0.1:" + closed + "/file", "request failed: unsupported protocol scheme"},
      {"GET", "ws://127.0.0.1:" + closed + "/socket",
       "request failed: unsupported protocol scheme"},
      {"GET", "http://127.0.0.1:" + closed + "/", "request failed: "},
  };
  // If a malformed method slipped through, it would get this 599 answer instead of an error.
  server.route("*", "/", TestResponse{599, {}, "unexpected"});
  for (const Case& c : cases) {
    auto head = send(c.method, c.url);
    const std::string text = errorText(head);
    EXPECT_TRUE(text.starts_with(c.wantPrefix)) << c.method << " " << c.url << " -> " << text;
    // Messages stay on one line even for the method that contains a line break, so it cannot be
    // echoed raw.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientFailure, HeaderThatWouldSplitTheRequestIsRefusedBeforeSending) {
  server.route("*", "/", TestResponse{200, {}, ""});
  struct Case {
    net::Header header;
  } cases[] = {
      {{"X-Value", "a\r\nX-Injected: 1"}},
      {{"X-Value", std::string("a\0b", 3)}},
      {{"Bad Name", "v"}},
      {{"", "v"}},
  };
  for (const Case& c : cases) {
    // The value with a NUL is built with an explicit length of 3. From the literal alone it would
    // stop at "a", which is a valid value, and the row would prove nothing. Unlike a bad method, a
    // bad header is reported with the sending prefix.
    auto head = send("GET", server.url("/"), {c.header});
    EXPECT_TRUE(errorText(head).starts_with("request failed: ")) << errorText(head);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientFailure, ReaderThatStopsEndsTheRequest) {
  server.route("GET", "/big", TestResponse{200, {}, patternBytes(1 << 20)});
  // With true the sink refuses at the head, with false only later; both must turn into an error
  // although the server answered 200.
  for (bool atHead : {true, false}) {
    StoppingSink sink(atHead);
    auto head = send("GET", server.url("/big"), {}, {}, &sink);
    EXPECT_TRUE(errorText(head).starts_with("request failed: "))
        << "atHead=" << atHead << ": " << errorText(head);
  }
}

TEST_F(HttpClientFailure, UploadStreamErrorEndsTheRequestWithItsText) {
  server.route("POST", "/upload", TestResponse{200, {}, "stored"});
  PieceStream stream(patternBytes(50'000), 1000, "disk went away");
  net::RequestBody body;
  // The body holds only a pointer, so moving it into send leaves the stream here. The stream must
  // outlive the call.
  body.stream = &stream;
  auto head = send("POST", server.url("/upload"), {}, std::move(body));
  EXPECT_EQ(errorText(head), "request failed: disk went away");
}

TEST(HttpClientTimeLimit, SlowAnswerFails) {
  TestHttpServer server;
  server.route("GET", "/slow", TestResponse{200, {}, "late", 5s});
  // The limit is far below the server's 5 s delay. This test and the next make their own client
  // because they need a limit of their own.
  net::HttpClient client(300ms);
  auto head = client.send(net::Request{"GET", server.url("/slow"), {}, {}}, nullptr);
  EXPECT_TRUE(errorText(head).starts_with("request failed: ")) << errorText(head);
}

// Each hop alone is within the limit; together they are not. A limit per hop would let it pass.
TEST(HttpClientTimeLimit, LimitCoversTheWholeRedirectChain) {
  TestHttpServer server;
  // The number in the path counts down: /slow/4 leads to /slow/3 and so on until /slow/0 answers
  // 200. That makes five requests of 250 ms, 1250 ms in all, so a total limit of 600 ms runs out
  // during the third.
  server.route("GET", "/slow/*", [](const ReceivedRequest& r) {
    const int left = std::stoi(r.path.substr(std::string("/slow/").size()));
    if (left == 0) return TestResponse{200, {}, "arrived", 250ms};
    return TestResponse{302, {{"Location", "/slow/" + std::to_string(left - 1)}}, "", 250ms};
  });
  net::HttpClient client(600ms);
  auto head = client.send(net::Request{"GET", server.url("/slow/4"), {}, {}}, nullptr);
  EXPECT_TRUE(errorText(head).starts_with("request failed: ")) << errorText(head);
  EXPECT_LT(server.requests().size(), 5u);
}

TEST_F(HttpClientConnections, SequentialRequestsReuseOneConnection) {
  server.route("GET", "/again", TestResponse{200, {}, "same"});
  for (int i = 0; i < 3; ++i) {
    auto head = send("GET", server.url("/again"));
    ASSERT_TRUE(head) << head.error().text;
  }
  // All three requests share a connection only if each one hands it back before the next send
  // begins.
  EXPECT_EQ(server.connectionsAccepted(), 1u);
}

TEST_F(HttpClientConnections, ServerClosingTheConnectionDoesNotBreakTheNextRequest) {
  TestResponse closing{200, {}, "bye"};
  closing.closeConnection = true;
  server.route("GET", "/close", closing);
  for (int i = 0; i < 3; ++i) {
    CollectingSink sink;
    auto head = send("GET", server.url("/close"), {}, {}, &sink);
    ASSERT_TRUE(head) << head.error().text;
    EXPECT_EQ(sink.body, "bye");
  }
  // One connection per request: the client must notice the close and dial again rather than fail
  // on the old connection.
  EXPECT_EQ(server.connectionsAccepted(), 3u);
}

TEST_F(HttpClientConnections, ConcurrentSendsFromManyThreadsAllSucceed) {
  server.route("POST", "/echo", [](const ReceivedRequest& r) {
    return TestResponse{200, {}, r.target + "|" + r.body};
  });
  constexpr int kThreads = 8;
  constexpr int kPerThread = 15;
  // Sized before any thread starts and not resized afterwards. Each thread writes only to its own
  // element, so no lock is needed, and the main thread reads them after the join.
  std::vector<std::vector<std::string>> failures(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing it. The rest is
      // captured by reference and outlives the threads, which are joined below.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const std::string query = "?t=" + std::to_string(t) + "&i=" + std::to_string(i);
          // Lengths run from 100 to 618 bytes, so an answer that reached the wrong caller differs
          // in size as well as in its query. For t=3, i=2 the expected body is "/echo?t=3&i=2|"
          // followed by 174 bytes.
          const std::string payload = patternBytes(100 + 37 * i);
          CollectingSink sink;
          auto head = send("POST", server.url("/echo" + query), {}, bytes(payload), &sink);
          if (!head) {
            failures[t].push_back(head.error().text);
          } else if (sink.body != "/echo" + query + "|" + payload) {
            failures[t].push_back("wrong body for " + query);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
  // 8 threads times 15 sends is 120 requests: none lost and none sent twice.
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace tamrok::test
