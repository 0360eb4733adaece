#include "shell/call_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

namespace tamrok::shell {
namespace {

TEST(CallThreads, CallsRunSideBySideAndJoinAllWaitsForThem) {
  CallThreads calls;
  constexpr int kCalls = 8;
  // Every call waits for all the others to start: this only finishes if none waits for another.
  std::latch allStarted(kCalls);
  std::atomic<int> done = 0;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(calls.start([&] {
      allStarted.arrive_and_wait();
      ++done;
    }));
  }
  calls.joinAll();
  EXPECT_EQ(done.load(), kCalls);
}

TEST(CallThreads, RefusesWorkOnceJoined) {
  CallThreads calls;
  calls.joinAll();
  bool ran = false;
  EXPECT_FALSE(calls.start([&] { ran = true; }));
  calls.joinAll();
  EXPECT_FALSE(ran);
}

// A closed window waits a bounded time: a call that cannot finish is reported, not waited for;
// once it has returned the same call joins it.
TEST(CallThreads, BoundedJoinReportsCallsStillRunning) {
  CallThreads calls;
  std::latch release(1);
  ASSERT_TRUE(calls.start([&] { release.wait(); }));
  EXPECT_FALSE(calls.joinAllFor(std::chrono::milliseconds(20)));
  EXPECT_FALSE(calls.start([] {}));
  release.count_down();
  EXPECT_TRUE(calls.joinAllFor(std::chrono::minutes(2)));
}

}  // namespace
}  // namespace tamrok::shell
