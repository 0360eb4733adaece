/*
 * Checks how strictly the parsers for ranges, lengths and web addresses read their input. The
 * tests feed tables of good and malformed text straight to the parsing functions, with no server
 * involved. The range parsers answer nullopt for a missing or malformed header, while the length
 * parser answers 0.
 */
#include "net/content_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/request_url.h"

namespace tamrok::net {
namespace {

TEST(ContentRange, ReadsOnlyTheFullForm) {
  struct Case {
    std::optional<std::string> header;
    std::optional<ContentRange> want;
  } cases[] = {
      {"bytes 0-99/100", ContentRange{0, 99, 100}},
      {"bytes 100-199/*", ContentRange{100, 199, std::nullopt}},
      {"bytes 5-5/6", ContentRange{5, 5, 6}},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"bytes 0-99/99", std::nullopt},  // the total must lie past the end
      {"bytes 9-1/100", std::nullopt},  // end before start
      {"bytes -1-5/10", std::nullopt},
      {"bytes 0-+5/10", std::nullopt},
      {"bytes 0- 5/10", std::nullopt},
      {"bytes */100", std::nullopt},  // an unsatisfied range's form has no start
      {"items 0-1/2", std::nullopt},
      {"bytes 0-1/x", std::nullopt},
      {"bytes 0/1-2", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ContentRange> got = parseContentRange(c.header);
    SCOPED_TRACE(c.header.value_or("(none)"));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // The ASSERT above made sure that got and want are both set or both empty, so past this line
    // both can be dereferenced.
    if (!got) continue;
    EXPECT_EQ(got->start, c.want->start);
    EXPECT_EQ(got->end, c.want->end);
    EXPECT_EQ(got->total, c.want->total);
  }
}

// A length of 0 is a valid result and differs from nullopt. Even one trailing space makes the
// header invalid.
TEST(ContentRange, UnsatisfiedFormGivesTheLength) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"bytes */100", 100},         {"bytes */0", 0},
      {std::nullopt, std::nullopt}, {"bytes 0-99/100", std::nullopt},
      {"bytes */*", std::nullopt},  {"bytes */-1", std::nullopt},
      {"bytes */1 ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUnsatisfiedRange(c.header), c.want) << c.header.value_or("(none)");
  }
}

TEST(ContentRange, LengthIsAPlainCountOrZero) {
  EXPECT_EQ(parseContentLength(std::string("1048576")), 1048576);
  EXPECT_EQ(parseContentLength(std::string("0")), 0);
  // The last entry has 20 digits and does not fit in 64 bits; it must give 0, not a wrapped
  // number. A caller therefore cannot tell a real zero from an unusable header.
  for (const char* bad : {"", "-1", "+5", "5 ", "0x10", "99999999999999999999"}) {
    EXPECT_EQ(parseContentLength(std::string(bad)), 0) << bad;
  }
  EXPECT_EQ(parseContentLength(std::nullopt), 0);
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  // The scheme is matched without regard to case, and a bracketed IPv6 host counts as a host.
  for (const char* yes : {"https://example.test/a?b#c", "HTTP://example.test", "http://[::1]:8/"}) {
    EXPECT_TRUE(isWebAddress(yes)) << yes;
  }
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.test",
                         "ftp://example.test/", "/relative", "", "tamrok://app/"}) {
    EXPECT_FALSE(isWebAddress(no)) << no;
  }
}

}  // namespace
}  // namespace tamrok::net
