#pragma once
// Percent-escaping of text placed into request addresses. It escapes single components only;
// joining them into a path or query is the caller's business.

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

}  // namespace tamrok::net
