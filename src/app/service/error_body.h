#pragma once
// What is kept of the body of a reply outside 200..299, for the error text the page shows. A
// service explains a refusal in a sentence; past the first 64 KiB a body is no message anyone
// reads, and keeping all of it would let whatever answers a request decide how much memory the
// process takes (an error page of 100 MiB would be held, then copied into the answer to the
// page). The sinks stop the exchange once the limit is reached, so the rest is not received.

#include <cstddef>
#include <string>
#include <string_view>

namespace tamrok {

class ErrorBody {
 public:
  static constexpr std::size_t kLimit = 64 * 1024;
  static constexpr std::string_view kTruncatedMark = " [truncated]";

  // Keeps what still fits under the limit. False once the body went past it: the caller
  // stops reading.
  bool append(std::string_view chunk);

  // The kept bytes; when the body went past the limit, cut back to whole UTF-8 characters and
  // followed by kTruncatedMark.
  std::string text() const;
  bool truncated() const { return truncated_; }

 private:
  std::string kept_;
  bool truncated_ = false;
};

}  // namespace tamrok
