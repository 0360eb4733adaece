#include "shell/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tamrok::shell {
namespace {

TEST(EventQueue, OnlyThePushOntoAnEmptyQueueAsksForADrain) {
  EventQueue queue;
  EXPECT_TRUE(queue.push("a", std::nullopt));
  EXPECT_FALSE(queue.push("b", std::nullopt));
  EXPECT_FALSE(queue.push("c", std::nullopt));
  EXPECT_EQ(queue.drainFrames().size(), 1u);
  EXPECT_TRUE(queue.push("d", std::nullopt));
  EXPECT_EQ(queue.drainFrames().size(), 1u);
  EXPECT_TRUE(queue.drainFrames().empty());
}

TEST(EventQueue, BatchesInEmissionOrder) {
  struct Case {
    int events;
    std::size_t maxPerFrame;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {0, 256, {}},
      {1, 256, {R"({"event":"e","payload":0})"}},
      {3,
       256,
       {R"([{"event":"e","payload":0},{"event":"e","payload":1},{"event":"e","payload":2}])"}},
      {5,
       2,
       {R"([{"event":"e","payload":0},{"event":"e","payload":1}])",
        R"([{"event":"e","payload":2},{"event":"e","payload":3}])",
        R"({"event":"e","payload":4})"}},
      {2, 0, {R"({"event":"e","payload":0})", R"({"event":"e","payload":1})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    EventQueue queue;
    for (int i = 0; i < c.events; ++i) (void)queue.push("e", json::Value(i));
    EXPECT_EQ(queue.drainFrames(c.maxPerFrame), c.frames);
  }
}

TEST(EventQueue, PayloadIsCapturedWhenEmitted) {
  EventQueue queue;
  json::Value payload = {{"n", 1}};
  (void)queue.push("e", payload);
  payload["n"] = 2;
  EXPECT_EQ(queue.drainFrames(), std::vector<std::string>{R"({"event":"e","payload":{"n":1}})"});
}

// The window takes one bounded batch per frame and leaves the rest for the next one; answers
// queued with pushObject() keep their place behind the events emitted before them.
TEST(EventQueue, TakesBoundedBatchesOldestFirst) {
  struct Case {
    int events;
    std::size_t maxEntries;
    std::vector<std::pair<std::string, bool>> batches;  // frame, more
  };
  const Case cases[] = {
      {0, 4, {}},
      {1, 4, {{R"({"event":"e","payload":0})", false}}},
      {3,
       3,
       {{R"([{"event":"e","payload":0},{"event":"e","payload":1},{"event":"e","payload":2}])",
         false}}},
      {5,
       2,
       {{R"([{"event":"e","payload":0},{"event":"e","payload":1}])", true},
        {R"([{"event":"e","payload":2},{"event":"e","payload":3}])", true},
        {R"({"event":"e","payload":4})", false}}},
      {2, 0, {{R"({"event":"e","payload":0})", true}, {R"({"event":"e","payload":1})", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    EventQueue queue;
    for (int i = 0; i < c.events; ++i) (void)queue.push("e", json::Value(i));
    std::vector<std::pair<std::string, bool>> batches;
    while (auto batch = queue.takeBatch(c.maxEntries)) {
      batches.emplace_back(batch->frame, batch->more);
      EXPECT_LE(batch->count, std::max<std::size_t>(c.maxEntries, 1));
    }
    EXPECT_EQ(batches, c.batches);
  }
}

TEST(EventQueue, AnswersKeepTheirPlaceAmongEvents) {
  EventQueue queue;
  EXPECT_TRUE(queue.push("a", std::nullopt));
  EXPECT_FALSE(queue.pushObject(R"({"id":1,"result":null})"));
  EXPECT_FALSE(queue.push("b", std::nullopt));
  auto batch = queue.takeBatch(8);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->frame, R"([{"event":"a"},{"id":1,"result":null},{"event":"b"}])");
  // Emptied by the take: the next entry asks for a drain again.
  EXPECT_TRUE(queue.pushObject(R"({"id":2,"result":null})"));
}

// Many emitters and a drainer at once: every event arrives exactly once, and each emitter's
// events stay in its own order.
TEST(EventQueue, ConcurrentEmittersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  EventQueue queue;
  std::vector<json::Value> seen;
  std::atomic<int> finished = 0;
  {
    std::vector<std::jthread> emitters;
    for (int t = 0; t < kThreads; ++t) {
      emitters.emplace_back([&queue, &finished, t] {
        for (int i = 0; i < kPerThread; ++i) (void)queue.push("e", json::Value({t, i}));
        ++finished;
      });
    }
    auto collect = [&] {
      for (const auto& frame : queue.drainFrames(64)) {
        auto parsed = json::Value::parse(frame);
        if (parsed.is_array()) {
          for (auto& e : parsed) seen.push_back(e["payload"]);
        } else {
          seen.push_back(parsed["payload"]);
        }
      }
    };
    while (finished.load() < kThreads) collect();
    collect();
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  for (const auto& p : seen) {
    int t = p[0].get<int>();
    ASSERT_EQ(p[1].get<int>(), next[t]++);
  }
}

}  // namespace
}  // namespace tamrok::shell
