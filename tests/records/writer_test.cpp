/*
 * Pins the text of two JSON writers that work on the same Value type. One keeps the value's key
 * order; the other sorts keys at each depth and adds a closing line feed. Both escape HTML
 * characters, and both must return an error for invalid UTF-8, NaN or infinity. Inputs are parsed
 * from text where possible and built directly where JSON text could not express them.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/reader.h"

namespace tamrok::json {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Bad input records
// a failure and yields a default Value, so the table still gets built.
Value parse(const char* text) {
  auto v = readDocument(text);
  EXPECT_TRUE(v.ok()) << text;
  return v ? *v : Value();
}

TEST(JsonWriter, CompactKeepsOrderAndEscapesForHTML) {
  struct Case {
    const char* name;
    Value value;
    const char* want;
  };
  const Case cases[] = {
      {"keys in the value's own order", parse(R"({"b":1,"a":[true,null,"x"],"c":{}})"),
       R"({"b":1,"a":[true,null,"x"],"c":{}})"},
      {"angle brackets and ampersand", Value("<a href='x'>&amp;</a>"),
       R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"escaped inside keys too", parse(R"({"<k&>":"v"})"), R"({"\u003ck\u0026\u003e":"v"})"},
      {"non-ASCII text stays UTF-8", Value("caf\u00e9 \u65e5\u672c"), "\"caf\u00e9 \u65e5\u672c\""},
      {"line and paragraph separators escaped", Value("a\u2028b\u2029c"), R"("a\u2028b\u2029c")"},
      {"control characters", Value("l1\nl2\t\x01\"\\"), R"("l1\nl2\t\u0001\"\\")"},
      {"signed 64-bit extremes", parse("[-9223372036854775808,9223372036854775807]"),
       "[-9223372036854775808,9223372036854775807]"},
      {"floating point", Value(12.5), "12.5"},
      {"empty containers", parse(R"({"a":[],"b":{}})"), R"({"a":[],"b":{}})"},
      {"null", Value(nullptr), "null"},
  };
  for (const auto& c : cases) {
    auto got = writeCompact(c.value);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(JsonWriter, RequestBodySortsKeysByByteAndEndsWithLineFeed) {
  struct Case {
    const char* name;
    const char* value;
    const char* want;
  };
  // Keys compare by UTF-8 bytes: "B" is 0x42, "a" 0x61, "z" 0x7A, and "é" starts with 0xC3, so it
  // comes last. A prefix sorts first, "a" before "aa".
  const Case cases[] = {
      {"the login body", R"({"username":"u","email":"e@x","password":"p"})",
       "{\"email\":\"e@x\",\"password\":\"p\",\"username\":\"u\"}\n"},
      {"byte order: upper case, lower case, then UTF-8", R"({"z":1,"\u00e9":2,"a":3,"B":4,"aa":5})",
       "{\"B\":4,\"a\":3,\"aa\":5,\"z\":1,\"\u00e9\":2}\n"},
      {"nested objects, also inside arrays", R"({"b":{"y":1,"x":2},"a":[{"d":1,"c":2}]})",
       "{\"a\":[{\"c\":2,\"d\":1}],\"b\":{\"x\":2,\"y\":1}}\n"},
      {"escaping applies", R"({"q":"a<b"})", "{\"q\":\"a\\u003cb\"}\n"},
      {"a bare value", R"("x")", "\"x\"\n"},
  };
  for (const auto& c : cases) {
    auto got = writeRequestBody(parse(c.value));
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(JsonWriter, UnencodableValuesFail) {
  struct Case {
    const char* name;
    Value value;
    const char* wantPrefix;
  };
  // The byte 0xFF never occurs in UTF-8, and the value 1 is encodable, so this object can fail
  // only through its key.
  Value badKey = Value::object();
  badKey["k\xff"] = 1;
  const Case cases[] = {
      {"invalid UTF-8 in a string", Value("ok\xc3"), "json: invalid utf-8 in string: "},
      {"invalid UTF-8 deep inside", Value::array({Value::object({{"a", "\xff"}})}),
       "json: invalid utf-8 in string: "},
      {"invalid UTF-8 in a key", badKey, "json: invalid utf-8 in string: "},
      {"NaN", Value(std::nan("")), "json: unsupported value: NaN"},
      {"infinity inside an object", Value::object({{"p", HUGE_VAL}}),
       "json: unsupported value: +Inf"},
  };
  for (const auto& c : cases) {
    for (auto* write : {&writeCompact, &writeRequestBody}) {
      auto got = write(c.value);
      ASSERT_FALSE(got.ok()) << c.name;
      // rfind from position 0 is a starts-with check; the rest of the message is left open.
      EXPECT_EQ(got.error().text.rfind(c.wantPrefix, 0), 0u) << c.name << ": " << got.error().text;
      EXPECT_EQ(got.error().text.find('\n'), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace tamrok::json
