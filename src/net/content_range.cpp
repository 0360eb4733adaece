/*
 * Cuts length headers into pieces with string views and passes each number to one strict parser,
 * so malformed text ends as an empty result, or as 0 for the content length, and not as an
 * exception.
 */
#include "net/content_range.h"

#include <charconv>
#include <string_view>

namespace tamrok::net {
namespace {

// The whole text must be consumed: "12x" stops early and is refused, as is a number too large for
// 64 bits.
std::optional<std::int64_t> parseCount(std::string_view text) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || ptr != end || n < 0 || text.empty()) return std::nullopt;
  return n;
}

}  // namespace

std::int64_t parseContentLength(const std::optional<std::string>& value) {
  if (!value) return 0;
  return parseCount(*value).value_or(0);
}

std::optional<ContentRange> parseContentRange(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  ContentRange range;
  const auto start = parseCount(text.substr(0, dash));
  // For "0-499/1234" the dash is at 1 and the slash at 5, so three characters from position 2 give
  // 499.
  const auto end = parseCount(text.substr(dash + 1, slash - dash - 1));
  if (!start || !end || *end < *start) return std::nullopt;
  range.start = *start;
  range.end = *end;
  const std::string_view total = text.substr(slash + 1);
  if (total != "*") {
    range.total = parseCount(total);
    // END is inclusive, so 0-499 needs a total of at least 500.
    if (!range.total || *range.total <= *end) return std::nullopt;
  }
  return range;
}

std::optional<std::int64_t> parseUnsatisfiedRange(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  if (!text.starts_with("bytes */")) return std::nullopt;
  return parseCount(text.substr(8));
}

}  // namespace tamrok::net
