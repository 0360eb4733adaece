#pragma once
// Percent-escaping of text placed into addresses, and its reverse for text read out of them. It
// works on single components only; splitting or joining a path or query is the caller's business.

#include <optional>
#include <string>
#include <string_view>

namespace tamrok::net {

// One path segment: letters, digits and "-_.~" stay, every other byte becomes %XX (upper-case
// hex). A segment that is exactly "." or ".." is escaped as well, so no value can leave the
// segment or climb to a parent path.
std::string escapePathSegment(std::string_view segment);

// One query name or value, form style: letters, digits and "-_.~" stay, a space becomes "+",
// every other byte becomes %XX (upper-case hex).
std::string escapeQueryComponent(std::string_view component);

// What a "+" means in the text being decoded: itself (paths, user info) or a space (form-style
// query names and values).
enum class PlusSign { Literal, Space };

// Every "%XX" (either case of hex) becomes its byte. A "%" not followed by two hex digits stays
// as it is.
std::string percentDecode(std::string_view text, PlusSign plus = PlusSign::Literal);
// The same, but nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecodeStrict(std::string_view text,
                                               PlusSign plus = PlusSign::Literal);

}  // namespace tamrok::net
