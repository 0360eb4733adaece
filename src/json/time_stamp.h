#pragma once
// A point in time as the service writes it: an instant plus the zone offset it was written
// with, so a stamp read in one zone is handed to the page in that same zone.
//
// TimeStamp only converts to and from RFC 3339 text; it does no time-zone database look-ups
// and no arithmetic. The zero value is 0001-01-01T00:00:00Z, which is what an empty time
// field of a record holds and how it is written.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tamrok::json {

struct TimeStamp {
  // Seconds of 0001-01-01T00:00:00Z since the Unix epoch.
  static constexpr std::int64_t kZeroSeconds = -62135596800;

  std::int64_t seconds = kZeroSeconds;  // the instant, in seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;               // 0..999999999 within that second
  std::int32_t offset = 0;              // seconds east of UTC that the text was written in

  // The zero instant, whatever offset it carries.
  bool isZero() const { return seconds == kZeroSeconds && nanos == 0; }

  // Same instant and same offset: what a parse of the formatted text gives back.
  bool operator==(const TimeStamp&) const = default;
};

// Strict RFC 3339: YYYY-MM-DDTHH:MM:SS, an optional fraction of one or more digits (digits
// past the ninth are dropped), then "Z" or +hh:mm / -hh:mm. Upper-case T and Z only; no leap
// second; the day must exist in its month. The error says what is wrong, in a few words.
Result<TimeStamp> parseTimeStamp(std::string_view text);

// RFC 3339 in the stamp's own offset ("Z" for offset 0), with as many fraction digits as the
// nanoseconds need and none when they are zero.
std::string formatTimeStamp(const TimeStamp& stamp);

}  // namespace tamrok::json
