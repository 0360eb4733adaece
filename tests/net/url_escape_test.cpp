#include "net/url_escape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tamrok::net {
namespace {

TEST(UrlEscape, PathSegment) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"abcXYZ019-_.~", "abcXYZ019-_.~"},
      {"", ""},
      // anything that could end the segment, start a query or fragment, or fake an escape
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"100%", "100%25"},
      {"a b+c", "a%20b%2Bc"},
      {"\\", "%5C"},
      // a whole segment of dots would climb out of the endpoint
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"../x", "..%2Fx"},
      {"a..b", "a..b"},
      // bytes outside ASCII, one escape per byte, upper-case hex
      {"\xC3\xA9", "%C3%A9"},
      {std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapePathSegment(c.in), c.want) << "input: " << c.in;
  }
}

TEST(UrlEscape, QueryComponent) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"abcXYZ019-_.~", "abcXYZ019-_.~"},
      {"", ""},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"x&page=2", "x%26page%3D2"},
      {"50%", "50%25"},
      {"#/?", "%23%2F%3F"},
      {"..", ".."},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
      {std::string_view("\0\n", 2), "%00%0A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeQueryComponent(c.in), c.want) << "input: " << c.in;
  }
}

// Lenient decoding keeps a malformed escape as written; strict decoding refuses it. "+" is a
// space only where asked.
TEST(UrlEscape, PercentDecoding) {
  struct Case {
    std::string_view in;
    PlusSign plus;
    std::string_view lenient;
    std::optional<std::string_view> strict;
  } cases[] = {
      {"a%20b", PlusSign::Literal, "a b", "a b"},
      {"%c3%A9", PlusSign::Literal, "\xC3\xA9", "\xC3\xA9"},
      {"a+b", PlusSign::Literal, "a+b", "a+b"},
      {"a+b%2B", PlusSign::Space, "a b+", "a b+"},
      {"%41%", PlusSign::Literal, "A%", std::nullopt},
      {"%4", PlusSign::Literal, "%4", std::nullopt},
      {"%zz1", PlusSign::Space, "%zz1", std::nullopt},
      {"%00x", PlusSign::Literal, std::string_view("\0x", 2), std::string_view("\0x", 2)},
      {"", PlusSign::Space, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percentDecode(c.in, c.plus), c.lenient) << "input: " << c.in;
    const std::optional<std::string> strict = percentDecodeStrict(c.in, c.plus);
    ASSERT_EQ(strict.has_value(), c.strict.has_value()) << "input: " << c.in;
    if (strict) {
      EXPECT_EQ(*strict, *c.strict) << "input: " << c.in;
    }
  }
  // Every byte survives a round trip through the encoder.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(percentDecode(escapePathSegment(all)), all);
  EXPECT_EQ(percentDecodeStrict(escapeQueryComponent(all), PlusSign::Space), all);
}

}  // namespace
}  // namespace tamrok::net
