#pragma once
// Reading the length headers of a reply: "Content-Length" and a ranged reply's "Content-Range"
// ("bytes START-END/TOTAL", TOTAL may be "*"). Text work only.

#include <cstdint>
#include <optional>
#include <string>

namespace tamrok::net {

struct ContentRange {
  std::int64_t start = 0;
  std::int64_t end = 0;               // inclusive
  std::optional<std::int64_t> total;  // absent for "*"
};

// nullopt for a missing header or one not of the form above (END before START, TOTAL not past
// END, a sign, spaces or anything else in the numbers).
std::optional<ContentRange> parseContentRange(const std::optional<std::string>& value);

// The length in an unsatisfied range's "bytes */TOTAL" (a 416 reply); nullopt for any other form.
std::optional<std::int64_t> parseUnsatisfiedRange(const std::optional<std::string>& value);

// The declared length; 0 when the header is missing or not a plain count.
std::int64_t parseContentLength(const std::optional<std::string>& value);

}  // namespace tamrok::net
