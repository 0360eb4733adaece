// Redirects followed by the client: how far, where to, with which method, body and headers.

#include <gtest/gtest.h>

#include "body_fixtures.h"
#include "client_fixture.h"

namespace tamrok::test {
namespace {

using HttpClientRedirect = HttpClientFixture;

// "/hop/N" answers with a redirect to "/hop/N-1" until N is 0.
void routeHops(TestHttpServer& server) {
  server.route("GET", "/hop/*", [](const ReceivedRequest& r) {
    // The text after the prefix is the number of redirects left: "/hop/10" gives 10 and sends the
    // client on to "/hop/9".
    const int left = std::stoi(r.path.substr(std::string("/hop/").size()));
    if (left == 0) return TestResponse{200, {{"X-Final", "yes"}}, "arrived"};
    return TestResponse{302,
                        {{"Location", "/hop/" + std::to_string(left - 1)}, {"X-Hop", "yes"}},
                        "redirect body that must not reach the reader"};
  });
}

// Ten redirects make eleven requests, from "/hop/10" down to "/hop/0". The sink sees one head and
// one body, so the answers in between are kept from the reader.
TEST_F(HttpClientRedirect, TenRedirectsAreFollowed) {
  routeHops(server);
  CollectingSink sink;
  auto head = send("GET", server.url("/hop/10"), {}, {}, &sink);
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.body, "arrived");
  // Only the final answer's headers, none left over from the hops.
  EXPECT_EQ(head->header("X-Final"), "yes");
  EXPECT_EQ(head->header("X-Hop"), std::nullopt);
  EXPECT_EQ(server.requests().size(), 11u);
}

// The requests run from "/hop/11" to "/hop/1", again eleven. The last answer is the eleventh
// redirect, which is refused, so "/hop/0" is never asked for and the sink never gets a head.
TEST_F(HttpClientRedirect, EleventhRedirectFails) {
  routeHops(server);
  CollectingSink sink;
  auto head = send("GET", server.url("/hop/11"), {}, {}, &sink);
  EXPECT_EQ(errorText(head), "request failed: stopped after 10 redirects");
  EXPECT_EQ(server.requests().size(), 11u);
  EXPECT_TRUE(server.requestsTo("/hop/0").empty());
  EXPECT_EQ(sink.heads, 0);
}

TEST_F(HttpClientRedirect, LocationIsResolvedAgainstTheAddressThatAnswered) {
  // Echoes the target, so the body tells where the client ended up. It has to be added first:
  // later routes win, and the starting points below must override it.
  server.route("*", "*", [](const ReceivedRequest& r) { return TestResponse{200, {}, r.target}; });
  struct Case {
    std::string start;
    std::string location;
    std::string wantTarget;
  } cases[] = {
      {"/loc/a/b/start", "next", "/loc/a/b/next"},
      {"/loc/c/d/start", "../up", "/loc/c/up"},
      {"/loc/e/start", "/rooted/path", "/rooted/path"},
      {"/loc/f/start", "?page=2", "/loc/f/start?page=2"},
      {"/loc/g/start", server.url("/absolute?x=1"), "/absolute?x=1"},
      {"/loc/h/start", "//127.0.0.1:" + std::to_string(server.port()) + "/scheme-relative",
       "/scheme-relative"},
      {"/loc/i/start", "/with%20escape", "/with%20escape"},
      {"/loc/j/start", "/has space", "/has%20space"},
  };
  for (const Case& c : cases) {
    server.route("GET", c.start, [c](const ReceivedRequest& r) {
      // Routes ignore the query, so "/loc/f/start?page=2" comes back to this same handler.
      // Comparing the full target ends the chain there instead of redirecting again.
      if (r.target != c.start) return TestResponse{200, {}, r.target};
      return TestResponse{301, {{"Location", c.location}}, ""};
    });
    CollectingSink sink;
    auto head = send("GET", server.url(c.start), {}, {}, &sink);
    ASSERT_TRUE(head) << c.location << ": " << head.error().text;
    EXPECT_EQ(sink.body, c.wantTarget) << c.location;
  }
}

// After 301, 302 and 303 the client goes on with GET and no body, except that HEAD stays HEAD.
// After 307 and 308 it repeats the method, body and content type unchanged.
TEST_F(HttpClientRedirect, MethodAndBodyFollowTheRedirectStatus) {
  struct Case {
    int status;
    std::string method;
    std::string body;
    std::string wantMethod;
    bool keepsBody;
  } cases[] = {
      {301, "GET", "", "GET", false},
      {301, "POST", "{\"a\":1}\n", "GET", false},
      {302, "PUT", "{\"b\":2}\n", "GET", false},
      {303, "POST", "{\"c\":3}\n", "GET", false},
      {303, "DELETE", "", "GET", false},
      {303, "HEAD", "", "HEAD", false},
      {307, "POST", "{\"d\":4}\n", "POST", true},
      {307, "DELETE", "", "DELETE", true},
      {308, "PUT", "{\"e\":5}\n", "PUT", true},
      {308, "PATCH", "{\"f\":6}\n", "PATCH", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // All cases share one server, which keeps its routes and requests. Numbered paths keep them
    // apart, so exactly one request may reach each target.
    const std::string from = "/from/" + std::to_string(i);
    const std::string to = "/to/" + std::to_string(i);
    server.route("*", from, TestResponse{c.status, {{"Location", to}}, "moved"});
    server.route("*", to, TestResponse{200, {}, "landed"});
    const std::string label = std::to_string(c.status) + " " + c.method;

    auto head =
        send(c.method, server.url(from), {{"Content-Type", "application/json"}}, bytes(c.body));
    ASSERT_TRUE(head) << label << ": " << head.error().text;
    EXPECT_EQ(head->status, 200) << label;
    const auto arrived = server.requestsTo(to);
    ASSERT_EQ(arrived.size(), 1u) << label;
    EXPECT_EQ(arrived[0].method, c.wantMethod) << label;
    if (c.keepsBody) {
      EXPECT_EQ(arrived[0].body, c.body) << label;
      EXPECT_EQ(arrived[0].header("Content-Type"), "application/json") << label;
    } else {
      EXPECT_EQ(arrived[0].body, "") << label;
      // Headers that describe the body must go when the body goes, even though the caller set the
      // type for the first request.
      EXPECT_EQ(arrived[0].header("Content-Type"), std::nullopt) << label;
      EXPECT_EQ(arrived[0].header("Content-Length"), std::nullopt) << label;
    }
  }
}

// A streamed body was consumed by the first send; repeating the request would send nothing.
TEST_F(HttpClientRedirect, StreamedBodyIsNotRepeatedForTemporaryRedirect) {
  for (int status : {307, 308}) {
    const std::string from = "/stream-from/" + std::to_string(status);
    server.route("POST", from, TestResponse{status, {{"Location", "/stream-to"}}, "go there"});
    // These 16 bytes take at least four reads of 4, after which the stream has nothing left to
    // give.
    PieceStream stream("streamed payload", 4);
    net::RequestBody body;
    body.stream = &stream;
    CollectingSink sink;
    auto head = send("POST", server.url(from), {}, std::move(body), &sink);
    ASSERT_TRUE(head) << head.error().text;
    // The redirect itself is delivered as the final answer, with its status and body, and send
    // still counts as a success. The caller can then decide whether to start again with a new
    // stream.
    EXPECT_EQ(head->status, status);
    EXPECT_EQ(sink.body, "go there");
    EXPECT_EQ(server.requestsTo(from).at(0).body, "streamed payload");
  }
  EXPECT_TRUE(server.requestsTo("/stream-to").empty());
}

std::string joinHosts(const std::vector<std::string>& hosts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < hosts.size(); ++i) out += (out.empty() ? "" : ",") + hosts[i];
  return out;
}

TEST_F(HttpClientRedirect, AuthorizationGoesOnlyToTheFirstHostAndItsSubdomains) {
  const std::uint16_t port = server.port();
  // "/chain?to=h1,h2" redirects to h1 with "?to=h2", and so on, answering 200 at the end.
  server.route("GET", "/chain", [port](const ReceivedRequest& r) {
    // Takes one host off the list per request: "h1,h2" redirects to h1 with "h2" left over.
    // Without a comma substr takes the whole text and nothing is left, so the next request gets
    // the 200.
    const std::string rest = r.target.substr(r.target.find("to=") + 3);
    if (rest.empty()) return TestResponse{200, {}, "end"};
    const std::size_t comma = rest.find(',');
    const std::string next = rest.substr(0, comma);
    const std::string after = comma == std::string::npos ? "" : rest.substr(comma + 1);
    return TestResponse{
        302,
        {{"Location", "http://" + next + ":" + std::to_string(port) + "/chain?to=" + after}},
        ""};
  });
  // Every name here reaches 127.0.0.1: libcurl resolves "localhost" and "*.localhost" itself.
  struct Case {
    std::vector<std::string> hosts;  // the first request's host, then each redirect target
    // Entry i belongs to the i-th request of the chain, so both lists must have the same length.
    std::vector<bool> wantAuthorization;
  } cases[] = {
      {{"localhost", "localhost"}, {true, true}},
      {{"localhost", "api.localhost"}, {true, true}},
      {{"localhost", "a.b.localhost"}, {true, true}},
      {{"localhost", "127.0.0.1"}, {true, false}},
      {{"api.localhost", "localhost"}, {true, false}},
      {{"api.localhost", "other.localhost"}, {true, false}},
      // judged against the first host at every hop, not the previous one
      {{"localhost", "127.0.0.1", "api.localhost"}, {true, false, true}},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.requests().size();
    const std::string url =
        "http://" + c.hosts[0] + ":" + std::to_string(port) + "/chain?to=" + joinHosts(c.hosts, 1);
    auto head = send("GET", url, {{"Authorization", "Bearer secret"}, {"X-Other", "kept"}});
    ASSERT_TRUE(head) << url << ": " << head.error().text;
    const auto all = server.requests();
    // One request per listed host: the first send plus one for each redirect. The check also keeps
    // the index before + i within the vector.
    ASSERT_EQ(all.size() - before, c.hosts.size()) << url;
    for (std::size_t i = 0; i < c.hosts.size(); ++i) {
      const ReceivedRequest& r = all[before + i];
      EXPECT_EQ(r.header("Authorization").has_value(), c.wantAuthorization[i])
          << url << " hop " << i << " Host: " << r.header("Host").value_or("?");
      if (c.wantAuthorization[i]) {
        EXPECT_EQ(r.header("Authorization"), "Bearer secret");
      }
      // An ordinary header goes to every host, which shows that only the credentials are held
      // back.
      EXPECT_EQ(r.header("X-Other"), "kept") << url << " hop " << i;
    }
  }
}

}  // namespace
}  // namespace tamrok::test
