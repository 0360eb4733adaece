// The pure pieces of the realtime channel: the message's wire form, the token in the query,
// the address that errors may show, and which proxy the environment names.

#include <gtest/gtest.h>

#include <map>

#include "realtime/message_codec.h"
#include "realtime/proxy_env.h"
#include "realtime/ws_url.h"

namespace tamrok::realtime {
namespace {

TEST(MessageEncoding, CompactKeysInOrderPayloadKeptAsWritten) {
  struct Case {
    // The rows fill type, sender, recipient and payload in this order. The first one shows that
    // the payload is not rebuilt from parsed values: b stays ahead of a and 1.50 keeps its zero,
    // while the white space between tokens goes.
    Message message;
    std::optional<std::string> want;  // nullopt: dropped
  } cases[] = {
      {{"relay-upload-progress", "u1", "u2", R"({"b": 1.50, "a" : [1, 2]})"},
       R"({"type":"relay-upload-progress","from":"u1","to":"u2","payload":{"b":1.50,"a":[1,2]}})"},
      // "from" always, "to" and "payload" only when not empty
      {{"ping-me", "", "", ""}, R"({"type":"ping-me","from":""})"},
      {{"x", "u1", "", "null"}, R"({"type":"x","from":"u1","payload":null})"},
      // white space inside strings stays; <, >, & and U+2028 are escaped as everywhere else
      {{"x", "a<b", "", "{\"s\": \"a b<&>\xE2\x80\xA8\\\"\"}"},
       "{\"type\":\"x\",\"from\":\"a\\u003cb\",\"payload\":{\"s\":\"a "
       "b\\u003c\\u0026\\u003e\\u2028\\\"\"}}"},
      // a payload that is not one valid JSON value: dropped
      {{"x", "", "", "{"}, std::nullopt},
      {{"x", "", "", "1 2"}, std::nullopt},
      {{"x", "", "", "   "}, std::nullopt},
      {{"x", "", "", "{'a':1}"}, std::nullopt},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it; the payload in
  // the output tells which row it was.
  for (const auto& c : cases) {
    EXPECT_EQ(encodeMessage(c.message), c.want) << c.message.Payload;
  }
}

TEST(MessageDecoding, RecordRulesAndFailures) {
  struct Case {
    std::string frame;
    bool decodes;
    std::string type, from, to;
    // Tells a missing payload from a null one: nullopt when the key is absent, a JSON null when
    // the frame says so. A frame that is just null decodes too, to a message with every member
    // empty.
    std::optional<json::Value> payload;
  } cases[] = {
      {R"({"type":"a","from":"u","to":"v","payload":{"k":1},"extra":true})", true, "a", "u", "v",
       json::Value{{"k", 1}}},
      {"null", true, "", "", "", std::nullopt},
      {R"({"type":"a","payload":null})", true, "a", "", "", json::Value(nullptr)},
      // keys without regard to case, the later one wins; null leaves a member empty
      {R"({"TYPE":"a","Type":"b","From":null})", true, "b", "", "", std::nullopt},
      {R"({"type":"a"}   )", true, "a", "", "", std::nullopt},
      // failures: not JSON, not an object, wrong member types, text after the value
      {"not json", false, "", "", "", std::nullopt},
      {"[1]", false, "", "", "", std::nullopt},
      {"\"a\"", false, "", "", "", std::nullopt},
      {R"({"type":1})", false, "", "", "", std::nullopt},
      {R"({"from":{}})", false, "", "", "", std::nullopt},
      {R"({"to":true,"type":"a"})", false, "", "", "", std::nullopt},
      {R"({"type":"a"} x)", false, "", "", "", std::nullopt},
      {"", false, "", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decodeMessage(c.frame);
    // Must stop the test on a mismatch: a frame that decodes against expectation would otherwise
    // be compared with the unused columns of a failure row.
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.frame;
    if (!decoded) continue;
    EXPECT_EQ(decoded->message.Type, c.type) << c.frame;
    EXPECT_EQ(decoded->message.From, c.from) << c.frame;
    EXPECT_EQ(decoded->message.To, c.to) << c.frame;
    EXPECT_EQ(decoded->payload, c.payload) << c.frame;
  }
}

TEST(RealtimeAddress, TokenMergedIntoSortedQuery) {
  // Keys come out sorted, but values of one key keep their order, so a=2 stays ahead of a=1. An
  // old token is replaced, not joined by a second one. Everything is decoded and encoded again:
  // %41 turns into A, and a space in the token into a plus sign.
  struct Case {
    std::string query;
    std::string token;
    std::string want;
  } cases[] = {
      {"", "t0k", "token=t0k"},
      {"token=old", "new", "token=new"},
      {"z=1&token=old&a=2&a=1", "T", "a=2&a=1&token=T&z=1"},
      {"b=x+y&c=%41", "a b/+&=", "b=x+y&c=A&token=a+b%2F%2B%26%3D"},
      // pairs a lenient parser cannot read are left out
      {"bad=%zz&ok=1&semi=a;b&&", "t", "ok=1&token=t"},
      {"flag", "t", "flag=&token=t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mergeToken(c.query, c.token), c.want) << c.query;
  }
}

TEST(RealtimeAddress, ParsesWsAndWssAndKeepsTheQueryOutOfTheSafeForm) {
  auto a = parseWsURL("wss://Example.com/ws?token=secret#frag");
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_TRUE(a->secure);
  EXPECT_EQ(a->host, "Example.com");
  // No port in the address, so it comes from the scheme. The host header leaves such a default
  // port out, while the 8080 below is written into it.
  EXPECT_EQ(a->port, "443");
  EXPECT_EQ(a->hostHeader, "Example.com");
  EXPECT_EQ(a->path, "/ws");
  // The fragment is cut off and belongs to neither the query nor the path.
  EXPECT_EQ(a->rawQuery, "token=secret");
  // The form meant for error texts: the query may carry a token, so it has to be missing here.
  EXPECT_EQ(a->withoutQuery, "wss://Example.com/ws");

  auto b = parseWsURL("ws://[::1]:8080");
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_FALSE(b->secure);
  // The brackets go for the host that is dialled but stay in the host header, where they keep the
  // colons of the IPv6 address apart from the port.
  EXPECT_EQ(b->host, "::1");
  EXPECT_EQ(b->port, "8080");
  EXPECT_EQ(b->hostHeader, "[::1]:8080");
  // An address without a path still needs a request target, hence the slash.
  EXPECT_EQ(b->target(), "/");

  // malformed: each fails with a reason that does not repeat the address
  for (std::string bad :
       {"", "ws:/x/ws?token=s3cret", "http://h/ws?token=s3cret", "ws://",
        "ws://h:99999/ws?token=s3cret", "ws://h:x/?token=s3cret", "ws://a b/?token=s3cret", "://h",
        "ws://[::1/?token=s3cret", "ws://h/\n?token=s3cret"}) {
    auto r = parseWsURL(bad);
    ASSERT_FALSE(r) << bad;
    // Holds for the rows that carry the marker in their query; an error that quoted its input
    // would fail here.
    EXPECT_EQ(r.error().text.find("s3cret"), std::string::npos) << r.error().text;
  }
}

TEST(RealtimeProxy, ChosenFromTheEnvironment) {
  // The upper-case name wins when both spellings are set. A proxy without a port gets 80 from its
  // own http scheme, even for a wss address. A NO_PROXY entry without a leading dot covers the
  // name and its subdomains, one with a dot the subdomains only, so .svc.example does not cover
  // svc.example itself. An entry with a port must match that port too: 80 does for a ws address
  // that names none, 81 does not.
  struct Case {
    std::map<std::string, std::string> env;
    std::string url;
    std::string wantHostPort;  // "" = direct
    // Has a default so that only the row with user information needs to name it.
    std::string wantAuthorization = "";
  } cases[] = {
      {{}, "ws://svc.example/ws", ""},
      {{{"HTTP_PROXY", "http://p.example:3128"}}, "ws://svc.example/ws", "p.example:3128"},
      {{{"http_proxy", "p.example:8080"}}, "ws://svc.example/ws", "p.example:8080"},
      {{{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:2"}},
       "ws://svc.example/ws",
       "upper:1"},
      // wss uses HTTPS_PROXY only
      {{{"HTTP_PROXY", "http://p:1"}}, "wss://svc.example/ws", ""},
      {{{"HTTPS_PROXY", "http://p:1"}}, "wss://svc.example/ws", "p:1"},
      {{{"https_proxy", "http://p"}}, "wss://svc.example/ws", "p:80"},
      // NO_PROXY: names, subdomains, ports, "*"
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "other, svc.example"}},
       "ws://svc.example/ws",
       ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "example"}}, "ws://svc.example/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", ".svc.example"}}, "ws://svc.example/ws", "p:1"},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", ".example"}}, "ws://svc.example/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "svc.example:81"}},
       "ws://svc.example/ws",
       "p:1"},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "svc.example:80"}}, "ws://svc.example/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, "ws://svc.example/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "xsvc.example"}}, "ws://svc.example/ws", "p:1"},
      // loopback never goes through a proxy
      {{{"HTTP_PROXY", "http://p:1"}}, "ws://127.0.0.1:9/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}}, "ws://localhost:9/ws", ""},
      {{{"HTTP_PROXY", "http://p:1"}}, "ws://[::1]:9/ws", ""},
      // user information becomes Basic proxy authorization
      {{{"HTTP_PROXY", "http://us%40r:pa:ss@p:1"}},
       "ws://svc.example/ws",
       "p:1",
       "Basic dXNAcjpwYTpzcw=="},
  };
  for (const auto& c : cases) {
    auto env = c.env;
    // A name that is not in the map reads as an empty string, which counts as not set; the first
    // row relies on this to get a direct connection.
    ProxyChoice choice{[env](const char* name) {
                         auto it = env.find(name);
                         return it == env.end() ? std::string() : it->second;
                       },
                       false};
    auto address = parseWsURL(c.url);
    ASSERT_TRUE(address);
    // Two layers: the outer result tells whether the settings could be used at all, the inner one
    // is empty when the connection is to be direct.
    auto proxy = proxyFor(*address, choice);
    ASSERT_TRUE(proxy) << proxy.error().text;
    EXPECT_EQ(*proxy ? (*proxy)->display : "", c.wantHostPort) << c.url;
    if (*proxy) {
      EXPECT_EQ((*proxy)->authorization, c.wantAuthorization);
    }
  }

  // Answers every name alike, so the NO_PROXY lookup gets this text too, and it does not match the
  // host. An unsupported scheme must give an error instead of quietly connecting without the
  // proxy.
  ProxyChoice socks{[](const char*) { return std::string("socks5://p:1080"); }, false};
  auto address = parseWsURL("ws://svc.example/ws");
  auto refused = proxyFor(*address, socks);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "proxy: unsupported proxy scheme socks5");
}

}  // namespace
}  // namespace tamrok::realtime
