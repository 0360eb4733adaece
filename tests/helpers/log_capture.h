#pragma once
// Captures what the process logger writes to standard output while it lives, and counts
// phrases in what was captured. Header-only: the logger set-up is the one the product uses.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "support/logger.h"

namespace tamrok::test {

class LogCapture {
 public:
  LogCapture() {
    testing::internal::CaptureStdout();
    log::setUp(stdout);
  }
  ~LogCapture() {
    if (!done_) testing::internal::GetCapturedStdout();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() {
    done_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool done_ = false;
};

inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace tamrok::test
