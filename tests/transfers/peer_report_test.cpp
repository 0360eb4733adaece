// Which progress reports of an upload reach the recipient: first, at most one per interval,
// the first complete one, and what was held back when the file ends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/transfers/peer_report_sender.h"
#include "app/transfers/peer_report_timing.h"

namespace tamrok {
namespace {

using namespace std::chrono_literals;
using Clock = PeerReportTiming::Clock;

struct Step {
  std::chrono::milliseconds at;  // since the start; -1ms: the end of the file
  std::int64_t written;
  bool sent;
};

TEST(PeerReportTiming, SendsFirstIntervalCompleteAndHeldBackAtEnd) {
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
    PeerReportTiming throttle;
    for (const auto& step : c.steps) {
      bool sent =
          step.at < 0ms ? throttle.dueAtEnd() : throttle.due(step.written, c.total, t0 + step.at);
      EXPECT_EQ(sent, step.sent) << c.name << " at " << step.at.count() << "ms written "
                                 << step.written;
    }
  }
}

TEST(PeerReportTiming, AGibibyteOfReadsInThreeSecondsSendsAboutThirty) {
  // 32,768 reads of 32 KiB, evenly spread over 3 s.
  PeerReportTiming throttle;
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

// Reads that stall (the network stopped taking bytes) still get the held report out, one
// interval after the last send; sends stay in order and the end of the file adds nothing new.
TEST(PeerReportSender, AStalledUploadSendsTheHeldReportAfterAnInterval) {
  std::mutex mutex;
  std::vector<std::int64_t> sent;
  auto snapshot = [&] {
    std::lock_guard lock(mutex);
    return sent;
  };
  {
    PeerReportSender pacer(
        [&](std::int64_t written) {
          std::lock_guard lock(mutex);
          sent.push_back(written);
        },
        50ms);
    pacer.report(10, 1000);  // first: at once
    pacer.report(20, 1000);  // held
    pacer.report(30, 1000);  // held, newer
    EXPECT_EQ(snapshot(), (std::vector<std::int64_t>{10}));
    // The reads stall: the timer sends 30 after the interval (generous bound for a busy box).
    for (int i = 0; i < 500 && snapshot().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(snapshot(), (std::vector<std::int64_t>{10, 30}));
    pacer.finish();  // nothing held any more
    EXPECT_EQ(snapshot(), (std::vector<std::int64_t>{10, 30}));
  }
  // A held report at the end of the file goes at once; one dropped with the pacer never goes.
  sent.clear();
  {
    PeerReportSender pacer([&](std::int64_t written) { sent.push_back(written); }, 10min);
    pacer.report(10, 1000);
    pacer.report(20, 1000);
    pacer.finish();
    pacer.report(30, 1000);  // (a file that grew) held again
  }
  EXPECT_EQ(sent, (std::vector<std::int64_t>{10, 20}));
}

}  // namespace
}  // namespace tamrok
