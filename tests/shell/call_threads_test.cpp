#include "shell/call_threads.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace tamrok::shell
