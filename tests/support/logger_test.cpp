/*
 * Compares whole formatted lines, so a record's field order, spacing and quoting are all pinned
 * together.
 */
#include "support/logger.h"

#include <gtest/gtest.h>

namespace tamrok::log {
namespace {

TEST(LoggerRecord, FieldsAsKeyValue) {
  // Each got is computed while the table is built, so all the formatting has run before the first
  // comparison.
  struct Case {
    std::string want;
    std::string got;
  } cases[] = {
      {"desktop app started", formatRecord("desktop app started", {})},
      {"desktop app started api_url=http://h:1 ws_url=ws://h:1/ws",
       formatRecord("desktop app started", {{"api_url", "http://h:1"}, {"ws_url", "ws://h:1/ws"}})},
      {"ws reconnect failed backoff=2s", formatRecord("ws reconnect failed", {{"backoff", "2s"}})},
      // Values that would blur the line's fields are quoted.
      {"m error=\"dial tcp: refused\"", formatRecord("m", {{"error", "dial tcp: refused"}})},
      {"m v=\"\"", formatRecord("m", {{"v", ""}})},
      {"m v=\"a=b\"", formatRecord("m", {{"v", "a=b"}})},
      {"m v=\"two\\nlines \\\"q\\\"\"", formatRecord("m", {{"v", "two\nlines \"q\""}})},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tamrok::log
