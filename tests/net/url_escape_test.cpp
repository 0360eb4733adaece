#include "net/url_escape.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tamrok::net
