/*
 * Converts between RFC 3339 text and an instant held as UTC seconds, nanoseconds and the offset it
 * was written in. Parsing checks the fixed punctuation, then the digits and ranges, then the
 * optional fraction and the zone, and subtracts the offset last. Formatting adds the offset back
 * before splitting days from seconds, so the text shows the original wall clock. Failures come
 * back as errors in the result.
 */
#include "json/time_stamp.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>

namespace tamrok::json {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of text[pos, pos+count) as a number, or nothing when any of them is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  // No bounds check here: the caller must have made sure that pos + count lies within the text.
  int n = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

Error notRFC3339() { return Error("not an RFC 3339 time stamp"); }

}  // namespace

Result<TimeStamp> parseTimeStamp(std::string_view s) {
  constexpr std::string_view kShape = "2006-01-02T15:04:05";
  // The one extra character covers the fixed indexes below and guarantees that s[pos] exists after
  // the seconds.
  if (s.size() < kShape.size() + 1) return notRFC3339();
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return notRFC3339();
  }
  auto year = digitsAt(s, 0, 4);
  auto month = digitsAt(s, 5, 2);
  auto day = digitsAt(s, 8, 2);
  auto hour = digitsAt(s, 11, 2);
  auto minute = digitsAt(s, 14, 2);
  auto second = digitsAt(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return notRFC3339();
  if (*month < 1 || *month > 12) return Error("month out of range");
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // ok() knows leap years: 2024-02-29 passes, 2023-02-29 fails.
  if (!date.ok()) return Error("day out of range");
  if (*hour > 23) return Error("hour out of range");
  if (*minute > 59) return Error("minute out of range");
  if (*second > 59) return Error("second out of range");

  std::size_t pos = kShape.size();
  std::int32_t nanos = 0;
  if (s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && isDigit(s[pos])) ++pos;
    if (pos == start) return notRFC3339();
    // Nine digits are nanoseconds; anything finer is cut off rather than rounded, so a
    // rounding carry can never change the second.
    std::int32_t scale = 100000000;
    // ".25" gives 200000000 + 50000000. After nine digits scale reaches 0 and ends the loop, while
    // pos is already past every digit.
    for (std::size_t i = start; i < pos && scale > 0; ++i, scale /= 10) {
      nanos += (s[i] - '0') * scale;
    }
  }

  // Empty when the fraction ends the text; the length check below then rejects it.
  std::string_view zone = s.substr(pos);
  std::int32_t offset = 0;
  if (zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
      return notRFC3339();
    }
    auto zh = digitsAt(zone, 1, 2);
    auto zm = digitsAt(zone, 4, 2);
    if (!zh || !zm) return notRFC3339();
    if (*zh > 23 || *zm > 59) return Error("time zone offset out of range");
    offset = (*zh * 60 + *zm) * 60;
    if (zone[0] == '-') offset = -offset;
  }

  // 1970-01-02T01:00:00+02:00 gives local 90000, less 7200, so 82800.
  std::int64_t local = sys_days(date).time_since_epoch().count() * std::int64_t{86400} +
                       *hour * 3600 + *minute * 60 + *second;
  return TimeStamp{local - offset, nanos, offset};
}

std::string formatTimeStamp(const TimeStamp& t) {
  std::int64_t local = t.seconds + t.offset;
  std::int64_t dayCount = local / 86400;
  std::int64_t secOfDay = local % 86400;
  // Division truncates toward zero, so local -1 gives day 0 and second -1; this makes it day -1,
  // second 86399: 1969-12-31T23:59:59.
  if (secOfDay < 0) {
    secOfDay += 86400;
    --dayCount;
  }
  std::chrono::year_month_day date{sys_days(days(dayCount))};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  secOfDay / 3600, secOfDay / 60 % 60, secOfDay % 60);
  if (t.nanos != 0) {
    // Padding keeps leading zeros: 5000000 becomes "005000000", then "005".
    std::string fraction = fmt::format("{:09}", t.nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (t.offset == 0) {
    out += 'Z';
  } else {
    // The sign is removed before dividing, so -19800 gives 330 minutes and prints as -05:30.
    int minutes = (t.offset < 0 ? -t.offset : t.offset) / 60;
    out += fmt::format("{}{:02}:{:02}", t.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace tamrok::json
