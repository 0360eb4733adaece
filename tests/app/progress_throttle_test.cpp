// Which progress reports of an upload reach the recipient: first, at most one per interval,
// the first complete one, and what was held back when the file ends.
#include "app/progress_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrok {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressThrottle::Clock;

struct Step {
  std::chrono::milliseconds at;  // since the start; -1ms: the end of the file
  std::int64_t written;
  bool sent;
};

TEST(ProgressThrottle, SendsFirstIntervalCompleteAndHeldBackAtEnd) {
  const Clock::time_point t0{};
  struct Case {
    std::string name;
    std::int64_t total;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"reads within one interval: first, complete",
       100,
       {{0ms, 10, true}, {10ms, 20, false}, {20ms, 100, true}, {-1ms, 100, false}}},
      {"one per interval, counted from the last sent",
       1000,
       {{0ms, 10, true},
        {99ms, 20, false},
        {100ms, 30, true},
        {150ms, 40, false},
        {199ms, 50, false},
        {200ms, 60, true},
        {-1ms, 60, false}}},
      {"a file that shrank: the held-back report goes at the end",
       1000,
       {{0ms, 10, true}, {5ms, 20, false}, {-1ms, 20, true}}},
      {"a file that grew: one complete skips the interval, later ones wait",
       100,
       {{0ms, 100, true}, {1ms, 200, false}, {2ms, 300, false}, {-1ms, 300, true}}},
      {"an empty measured size: the first read is complete", 0, {{0ms, 5, true}, {-1ms, 5, false}}},
  };
  for (const auto& c : cases) {
    ProgressThrottle throttle;
    for (const auto& step : c.steps) {
      bool sent =
          step.at < 0ms ? throttle.dueAtEnd() : throttle.due(step.written, c.total, t0 + step.at);
      EXPECT_EQ(sent, step.sent) << c.name << " at " << step.at.count() << "ms written "
                                 << step.written;
    }
  }
}

TEST(ProgressThrottle, AGibibyteOfReadsInThreeSecondsSendsAboutThirty) {
  // 32,768 reads of 32 KiB, evenly spread over 3 s.
  ProgressThrottle throttle;
  const std::int64_t reads = 32768, chunk = 32768, total = reads * chunk;
  int sent = 0;
  for (std::int64_t i = 1; i <= reads; ++i) {
    auto at = Clock::time_point{} + std::chrono::microseconds(i * 3'000'000 / reads);
    if (throttle.due(i * chunk, total, at)) ++sent;
  }
  if (throttle.dueAtEnd()) ++sent;
  EXPECT_GE(sent, 30);
  EXPECT_LE(sent, 32);
}

}  // namespace
}  // namespace tamrok
