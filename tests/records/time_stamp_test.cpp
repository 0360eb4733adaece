#include "json/time_stamp.h"

#include <gtest/gtest.h>

#include <string>

namespace tamrok::json {
namespace {

TEST(TimeStamp, ParsesAndFormatsRFC3339) {
  struct Case {
    const char* text;
    std::int64_t seconds;
    std::int32_t nanos;
    std::int32_t offset;
    const char* formatted;  // how it is written back
  };
  const Case cases[] = {
      {"2024-03-05T07:08:09Z", 1709622489, 0, 0, "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09.5Z", 1709622489, 500000000, 0, "2024-03-05T07:08:09.5Z"},
      {"2024-03-05T07:08:09.120Z", 1709622489, 120000000, 0, "2024-03-05T07:08:09.12Z"},
      {"2024-03-05T07:08:09.000Z", 1709622489, 0, 0, "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09.000000001Z", 1709622489, 1, 0, "2024-03-05T07:08:09.000000001Z"},
      {"2024-03-05T07:08:09.123456789Z", 1709622489, 123456789, 0,
       "2024-03-05T07:08:09.123456789Z"},
      // Digits past nanoseconds are cut off, never rounded up into the next second.
      {"2024-03-05T07:08:09.9999999999Z", 1709622489, 999999999, 0,
       "2024-03-05T07:08:09.999999999Z"},
      {"2024-03-05T07:08:09+05:30", 1709602689, 0, 19800, "2024-03-05T07:08:09+05:30"},
      {"2024-03-05T07:08:09.25-08:00", 1709651289, 250000000, -28800,
       "2024-03-05T07:08:09.25-08:00"},
      {"2024-03-05T07:08:09+00:00", 1709622489, 0, 0, "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09-00:00", 1709622489, 0, 0, "2024-03-05T07:08:09Z"},
      {"2024-02-29T12:00:00Z", 1709208000, 0, 0, "2024-02-29T12:00:00Z"},
      {"2000-01-01T00:00:00Z", 946684800, 0, 0, "2000-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59.5Z", -1, 500000000, 0, "1969-12-31T23:59:59.5Z"},
      {"0001-01-01T00:00:00Z", TimeStamp::kZeroSeconds, 0, 0, "0001-01-01T00:00:00Z"},
      {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59-23:59", 253402387139, 0, -86340, "9999-12-31T23:59:59-23:59"},
  };
  for (const auto& c : cases) {
    auto t = parseTimeStamp(c.text);
    ASSERT_TRUE(t.ok()) << c.text << ": " << t.error().text;
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->nanos, c.nanos) << c.text;
    EXPECT_EQ(t->offset, c.offset) << c.text;
    EXPECT_EQ(formatTimeStamp(*t), c.formatted) << c.text;
    auto again = parseTimeStamp(formatTimeStamp(*t));
    ASSERT_TRUE(again.ok()) << c.text;
    EXPECT_EQ(*again, *t) << c.text;
  }
}

TEST(TimeStamp, RejectsAnythingButStrictRFC3339) {
  const char* const rejected[] = {
      "",
      "2024-03-05",                 // date only
      "2024-03-05 07:08:09Z",       // space instead of T
      "2024-03-05T07:08:09",        // no zone
      "2024-03-05t07:08:09Z",       // lower-case t
      "2024-03-05T07:08:09z",       // lower-case z
      "2024-03-05T07:08Z",          // no seconds
      "2024-3-05T07:08:09Z",        // one-digit month
      "2024-03-05T7:08:09Z",        // one-digit hour
      "2024-13-01T00:00:00Z",       // month 13
      "2024-00-01T00:00:00Z",       // month 0
      "2024-02-30T00:00:00Z",       // no such day
      "2023-02-29T00:00:00Z",       // not a leap year
      "2024-03-00T00:00:00Z",       // day 0
      "2024-03-05T24:00:00Z",       // hour 24
      "2024-03-05T23:60:00Z",       // minute 60
      "2024-03-05T23:59:60Z",       // leap second
      "2024-03-05T07:08:09.Z",      // fraction without digits
      "2024-03-05T07:08:09,5Z",     // comma fraction
      "2024-03-05T07:08:09+24:00",  // offset hour 24
      "2024-03-05T07:08:09+05:60",  // offset minute 60
      "2024-03-05T07:08:09+0530",   // offset without colon
      "2024-03-05T07:08:09+05",     // offset without minutes
      "2024-03-05T07:08:09+05:30:00",
      "2024-03-05T07:08:09Z ",  // trailing space
      "2024-03-05T07:08:09ZZ",
      "+2024-03-05T07:08:09Z",
      "2024-03-05T07:08:09.5",  // fraction, no zone
      "1709622489",
  };
  for (const char* text : rejected) {
    auto t = parseTimeStamp(text);
    EXPECT_FALSE(t.ok()) << '"' << text << "\" parsed as " << formatTimeStamp(*t);
  }
}

TEST(TimeStamp, ZeroValue) {
  TimeStamp zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(formatTimeStamp(zero), "0001-01-01T00:00:00Z");
  // The zero instant written in another zone is still the zero instant, but not equal.
  TimeStamp shifted{TimeStamp::kZeroSeconds, 0, 3600};
  EXPECT_TRUE(shifted.isZero());
  EXPECT_NE(shifted, zero);
  EXPECT_EQ(formatTimeStamp(shifted), "0001-01-01T01:00:00+01:00");
  EXPECT_FALSE((TimeStamp{TimeStamp::kZeroSeconds, 1, 0}.isZero()));
}

TEST(TimeStamp, EqualityIsInstantAndOffset) {
  auto utc = parseTimeStamp("2024-03-05T01:38:09Z");
  auto india = parseTimeStamp("2024-03-05T07:08:09+05:30");
  ASSERT_TRUE(utc.ok() && india.ok());
  EXPECT_EQ(utc->seconds, india->seconds);
  EXPECT_NE(*utc, *india);
  EXPECT_EQ(*india, (TimeStamp{1709602689, 0, 19800}));
}

}  // namespace
}  // namespace tamrok::json
