/*
 * Pins the JSON text that passes between the page and the shell. Incoming text goes through
 * parseCallFrame(), which yields either a BridgeCall or a RejectedFrame; a rejection keeps the id
 * when one could be read, so that an error can be matched to its call. Outgoing results, errors
 * and events are compared character by character.
 */
#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tamrok::shell {
namespace {

TEST(BridgeProtocol, ParseCallFrame) {
  struct Case {
    std::string text;
    bool accepted;
    json::Value id;      // of the call, or of the refusal
    std::string method;  // accepted only
    json::Value args;    // accepted only
  };
  // An id has to be a JSON number, whole or not, so "7" and true leave it unknown. Leaving args
  // out means an empty array, but when present it must be an array: null is refused just as "a"
  // and {} are.
  const Case cases[] = {
      // well-formed
      {R"({"id":7,"method":"Login","args":["a@b.c","pw"]})", true, 7, "Login", {"a@b.c", "pw"}},
      {R"({"id":7,"method":"GetConfig"})", true, 7, "GetConfig", json::Value::array()},
      {R"({"id":1.5,"method":"X","args":[]})", true, 1.5, "X", json::Value::array()},
      {R"({"id":-3,"method":"X","args":[null,{"a":1}]})", true, -3, "X", {nullptr, {{"a", 1}}}},
      // refused, id unknown
      {"", false, nullptr, "", nullptr},
      {"{", false, nullptr, "", nullptr},
      {"[]", false, nullptr, "", nullptr},
      {"7", false, nullptr, "", nullptr},
      {R"({"method":"X"})", false, nullptr, "", nullptr},
      {R"({"id":"7","method":"X"})", false, nullptr, "", nullptr},
      {R"({"id":true,"method":"X"})", false, nullptr, "", nullptr},
      // refused, id known
      {R"({"id":4})", false, 4, "", nullptr},
      {R"({"id":4,"method":null})", false, 4, "", nullptr},
      {R"({"id":4,"method":"X","args":"a"})", false, 4, "", nullptr},
      {R"({"id":4,"method":"X","args":null})", false, 4, "", nullptr},
      {R"({"id":4,"method":"X","args":{}})", false, 4, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseCallFrame(c.text);
    if (c.accepted) {
      // Has to stop the test on failure, because std::get on the other alternative throws.
      ASSERT_TRUE(std::holds_alternative<BridgeCall>(parsed));
      const auto& call = std::get<BridgeCall>(parsed);
      EXPECT_EQ(call.id, c.id);
      EXPECT_EQ(call.method, c.method);
      EXPECT_EQ(call.args, c.args);
    } else {
      ASSERT_TRUE(std::holds_alternative<RejectedFrame>(parsed));
      const auto& rejected = std::get<RejectedFrame>(parsed);
      EXPECT_EQ(rejected.id, c.id);
      // The wording of the error is left open; it just may not be empty.
      EXPECT_FALSE(rejected.error.empty());
    }
  }
}

TEST(BridgeProtocol, Frames) {
  struct Case {
    std::string frame;
    std::string expected;
  };
  // Members keep the order they were given in, b before a. A payload of nullopt leaves the member
  // out, while a JSON null is written as null. One event is sent bare and two are wrapped in an
  // array. In the last case \xc3 opens a two-byte character that never ends, so it becomes U+FFFD,
  // the bytes ef bf bd.
  const Case cases[] = {
      {resultFrame(7, {{"b", 1}, {"a", 2}}), R"({"id":7,"result":{"b":1,"a":2}})"},
      {resultFrame(7, nullptr), R"({"id":7,"result":null})"},
      {errorFrame(nullptr, "bad"), R"({"id":null,"error":"bad"})"},
      {eventObject("ws-connected", std::nullopt), R"({"event":"ws-connected"})"},
      {eventObject("x", json::Value(nullptr)), R"({"event":"x","payload":null})"},
      {eventObject("x", json::Value("</script>")), R"({"event":"x","payload":"</script>"})"},
      {eventFrame({R"({"event":"a"})"}), R"({"event":"a"})"},
      {eventFrame({R"({"event":"a"})", R"({"event":"b"})"}), R"([{"event":"a"},{"event":"b"}])"},
      // Bytes that are not UTF-8 (a file name, say) are replaced rather than thrown on.
      {errorFrame(1, "stat /tmp/\xff: no such file"),
       "{\"id\":1,\"error\":\"stat /tmp/\xef\xbf\xbd: no such file\"}"},
      {resultFrame(1, json::Value("a\xc3")), "{\"id\":1,\"result\":\"a\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected);
}

}  // namespace
}  // namespace tamrok::shell
