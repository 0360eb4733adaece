#include "shell/event_backlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tamrok::shell {
namespace {

TEST(EventBacklog, CountsWhatIsAddedAndReleasedAndNeverGoesBelowZero) {
  EventBacklog backlog(100);
  backlog.add(30);
  backlog.add(50);
  EXPECT_EQ(backlog.bytes(), 80u);
  backlog.release(50);
  EXPECT_EQ(backlog.bytes(), 30u);
  backlog.release(31);
  EXPECT_EQ(backlog.bytes(), 0u);
  backlog.waitForRoom();  // below the limit: returns at once
}

TEST(EventBacklog, AWaiterAtTheLimitPassesOnlyOnceRoomIsMade) {
  EventBacklog backlog(100);
  backlog.add(150);  // one entry larger than the whole limit
  std::atomic<bool> passed = false;
  std::thread emitter([&] {
    backlog.waitForRoom();
    passed = true;
  });
  backlog.release(40);  // still at 110: over the limit
  EXPECT_FALSE(passed.load());
  backlog.release(20);  // 90: room
  emitter.join();
  EXPECT_TRUE(passed.load());
}

TEST(EventBacklog, StopReleasesEveryWaiterNowAndLater) {
  EventBacklog backlog(10);
  backlog.add(10);
  std::vector<std::thread> emitters;
  std::atomic<int> passed = 0;
  for (int i = 0; i < 4; ++i) {
    emitters.emplace_back([&] {
      backlog.waitForRoom();
      ++passed;
    });
  }
  EXPECT_EQ(passed.load(), 0);
  backlog.stop();
  for (auto& t : emitters) t.join();
  EXPECT_EQ(passed.load(), 4);
  backlog.waitForRoom();  // still full, but stopped
  EXPECT_EQ(backlog.bytes(), 10u);
}

// Producers that wait before adding and a consumer that releases: the backlog never holds more
// than the limit plus one entry per producer, and everything added is released in the end.
TEST(EventBacklog, HoldsProducersWithinTheLimitWhileAConsumerDrains) {
  constexpr std::size_t kLimit = 64;
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 2000;
  EventBacklog backlog(kLimit);
  std::atomic<std::size_t> produced = 0;
  std::atomic<std::size_t> highest = 0;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i) {
        backlog.waitForRoom();
        backlog.add(1);
        ++produced;
        std::size_t now = backlog.bytes();
        std::size_t seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  std::size_t consumed = 0;
  while (consumed < kProducers * kPerProducer) {
    std::size_t ready = produced.load() - consumed;
    if (ready == 0) {
      std::this_thread::yield();
      continue;
    }
    backlog.release(ready);
    consumed += ready;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(backlog.bytes(), 0u);
  EXPECT_LE(highest.load(), kLimit + kProducers);
}

}  // namespace
}  // namespace tamrok::shell
