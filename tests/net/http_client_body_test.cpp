// What goes over the wire for each method and body shape, and how answers reach the reader.

#include <gtest/gtest.h>

#include "body_fixtures.h"
#include "client_fixture.h"

namespace tamrok::test {
namespace {

using HttpClientBody = HttpClientFixture;

// "*" means the test does not care whether the header is there.
constexpr const char* kAnyValue = "*";

// Sends each method and body shape through one client and compares what the server recorded. The
// lengths count every byte: {"k":1} is 7 bytes and its newline makes 8.
TEST_F(HttpClientBody, InMemoryBodiesArriveWithTheirLengthAndType) {
  server.route("*", "/in", TestResponse{200, {}, "ok"});
  struct Case {
    std::string method;
    std::string body;
    std::string contentType;        // "" sends none
    const char* wantContentLength;  // nullptr: must be absent
    const char* wantContentType;    // nullptr: must be absent
  } cases[] = {
      {"GET", "", "", nullptr, nullptr},
      // an empty POST or PUT still states its (zero) length and the caller's type
      {"POST", "", "application/json", "0", "application/json"},
      {"PUT", "", "application/json", "0", "application/json"},
      // no type from the caller: none is made up (libcurl would default to a form type)
      {"POST", "", "", "0", nullptr},
      {"POST", "{\"k\":1}\n", "", "8", nullptr},
      {"DELETE", "", "", kAnyValue, nullptr},
      {"PATCH", "{\"a\":\"b\"}\n", "application/json", "10", "application/json"},
      {"POST", "a=1&b=2", "application/x-www-form-urlencoded", "7",
       "application/x-www-form-urlencoded"},
      // large enough that libcurl would otherwise ask for "100 Continue" first
      {"POST", patternBytes(2 << 20), "application/octet-stream", "2097152",
       "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const std::string label = c.method + " " + std::to_string(c.body.size()) + " bytes";
    // The server keeps the requests of all cases, so the count is taken before each send. Exactly
    // one more afterwards shows that nothing was sent twice.
    const std::size_t before = server.requests().size();
    net::Headers headers;
    if (!c.contentType.empty()) headers.push_back({"Content-Type", c.contentType});
    auto head = send(c.method, server.url("/in"), headers, bytes(c.body));
    ASSERT_TRUE(head) << label << ": " << head.error().text;
    ASSERT_EQ(server.requests().size(), before + 1) << label;
    // Must be a copy: requests() returns a temporary vector that is gone at the end of this
    // statement.
    const ReceivedRequest r = server.requests().back();
    EXPECT_EQ(r.method, c.method) << label;
    // EXPECT_TRUE on the comparison keeps a 2 MB body out of the failure message, which EXPECT_EQ
    // would print.
    EXPECT_TRUE(r.body == c.body) << label;
    EXPECT_FALSE(r.chunked) << label;
    EXPECT_EQ(r.header("Expect"), std::nullopt) << label;
    // Three cases: nullptr demands that the header is absent, "*" skips the check, and any other
    // text must match exactly. The conversion to std::string makes the "*" test compare characters
    // rather than pointers.
    if (c.wantContentLength == nullptr) {
      EXPECT_EQ(r.header("Content-Length"), std::nullopt) << label;
    } else if (std::string(c.wantContentLength) != kAnyValue) {
      EXPECT_EQ(r.header("Content-Length"), c.wantContentLength) << label;
    }
    if (c.wantContentType == nullptr) {
      EXPECT_EQ(r.header("Content-Type"), std::nullopt) << label;
    } else {
      EXPECT_EQ(r.header("Content-Type"), c.wantContentType) << label;
    }
  }
}

TEST_F(HttpClientBody, StreamedBodiesArriveIntact) {
  server.route("*", "/up", TestResponse{201, {}, "stored"});
  struct Case {
    std::string method;
    std::size_t size;
    // Upper limit for one read of the stream. With 30,000 bytes and a step of 7 it takes at least
    // 4,286 reads, the last one giving 5 bytes.
    std::size_t step;
    bool lengthKnown;
  } cases[] = {
      // unknown length: chunked, in pieces smaller and larger than libcurl's buffer
      {"POST", 30'000, 7, false},
      {"PUT", 300'000, 70'000, false},
      {"POST", 0, 1, false},
      // known length: plain Content-Length
      {"POST", 100'000, 4096, true},
      {"PUT", 1, 1, true},
  };
  for (const Case& c : cases) {
    const std::string label =
        c.method + " " + std::to_string(c.size) + (c.lengthKnown ? " with length" : " chunked");
    const std::string payload = patternBytes(c.size);
    // A new stream for every case, because its read position only moves forward. The body holds
    // just a pointer to it, so it has to outlive the send below.
    PieceStream stream(payload, c.step);
    net::RequestBody body;
    body.stream = &stream;
    // Leaving streamLength unset is what marks the length as unknown, and the client then has to
    // send the body chunked.
    if (c.lengthKnown) body.streamLength = static_cast<std::int64_t>(c.size);

    auto head = send(c.method, server.url("/up"), {{"Content-Type", "application/octet-stream"}},
                     std::move(body));
    ASSERT_TRUE(head) << label << ": " << head.error().text;
    EXPECT_EQ(head->status, 201) << label;
    const ReceivedRequest r = server.requests().back();
    EXPECT_EQ(r.method, c.method) << label;
    EXPECT_TRUE(r.body == payload) << label << ": got " << r.body.size() << " bytes";
    // The two framings exclude each other: chunked exactly when no length was given. This holds
    // for the empty stream of unknown length too.
    EXPECT_EQ(r.chunked, !c.lengthKnown) << label;
    EXPECT_EQ(r.header("Expect"), std::nullopt) << label;
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream") << label;
    if (c.lengthKnown) {
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.size)) << label;
    }
  }
}

// Fetches the same 1,048,576 bytes once with Content-Length and once chunked. More than one piece
// shows that the sink is fed while data arrives; a client that collected the whole body first
// could pass the content check but not this one.
TEST_F(HttpClientBody, AnswerBodyReachesTheReaderInPieces) {
  const std::string big = patternBytes(1 << 20);
  TestResponse chunked{200, {}, big};
  chunked.chunked = true;
  server.route("GET", "/sized", TestResponse{200, {}, big});
  server.route("GET", "/chunked", chunked);
  for (const char* path : {"/sized", "/chunked"}) {
    CollectingSink sink;
    auto head = send("GET", server.url(path), {}, {}, &sink);
    ASSERT_TRUE(head) << path << ": " << head.error().text;
    EXPECT_TRUE(sink.body == big) << path << ": got " << sink.body.size() << " bytes";
    EXPECT_GT(sink.pieces.size(), 1u) << path;
  }
}

// The server announces the 12 bytes of "twelve bytes" but sends none, so the client must not wait
// for them. The head still reaches the sink once.
TEST_F(HttpClientBody, HeadAnswerHasHeadersButNoBody) {
  server.route("HEAD", "/file", TestResponse{200, {}, "twelve bytes"});
  CollectingSink sink;
  auto head = send("HEAD", server.url("/file"), {}, {}, &sink);
  ASSERT_TRUE(head) << head.error().text;
  EXPECT_EQ(head->header("Content-Length"), "12");
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.body, "");
}

TEST_F(HttpClientBody, CallerHeadersAreSentAsGiven) {
  server.route("GET", "/h", TestResponse{200, {}, ""});
  // An empty value needs care with libcurl, which takes "Name:" with nothing after it as an order
  // to drop the header.
  auto head = send("GET", server.url("/h"),
                   {{"Authorization", "Bearer t0k"}, {"X-Empty", ""}, {"X-Spaced", "a  b"}});
  ASSERT_TRUE(head) << head.error().text;
  const ReceivedRequest r = server.requests().back();
  EXPECT_EQ(r.header("Authorization"), "Bearer t0k");
  // Comparing with "" demands that the header arrived; a missing one would be nullopt and fail.
  EXPECT_EQ(r.header("X-Empty"), "");
  EXPECT_EQ(r.header("X-Spaced"), "a  b");
}

}  // namespace
}  // namespace tamrok::test
