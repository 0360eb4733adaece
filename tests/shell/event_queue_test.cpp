#include "shell/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge_protocol.h"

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

json::Value progressPayload(const std::string& id, int read, bool upload = true) {
  json::Value p = json::Value::object();
  p["transfer_id"] = id;
  if (upload) p["filename"] = "a.bin";
  p["size"] = 100;
  p["bytes_read"] = read;
  return p;
}

// An event as its maker gives it to the queue: progress carries its key.
records::PageEvent progress(const std::string& id, int read, bool upload = true) {
  return records::PageEvent::forwarded("relay-progress", progressPayload(id, read, upload));
}

// The delivered entries of every frame taken, in order.
std::vector<std::string> deliveredEntries(EventQueue& queue, std::size_t maxEntries,
                                          std::size_t* bytes = nullptr) {
  std::vector<std::string> out;
  while (auto batch = queue.takeBatch(maxEntries)) {
    if (bytes) *bytes += batch->bytes;
    auto parsed = json::Value::parse(batch->frame);
    if (!parsed.is_array()) parsed = json::Value::array({parsed});
    EXPECT_EQ(parsed.size(), batch->count);
    for (const auto& e : parsed) out.push_back(e.dump());
  }
  return out;
}

// Only the newest waiting progress of a transfer is delivered; everything else arrives, in
// emission order, and the bytes handed back are all that was pushed.
TEST(EventQueueProgress, NewestWaitingProgressSupersedesOlderOnesOnly) {
  struct Pushed {
    std::string object;
    std::optional<records::ProgressKey> key;
    bool delivered;
  };
  const auto event = [](const records::PageEvent& e, bool delivered) {
    return Pushed{eventObject(e.name, e.payload), e.progress, delivered};
  };
  const std::vector<Pushed> pushed = {
      event(progress("t1", 1), false),
      event({"x", json::Value(1), std::nullopt}, true),
      event(progress("t2", 1), true),
      event(progress("t1", 2), false),
      {R"({"id":7,"result":null})", std::nullopt, true},
      event(progress("t1", 2, false), true),  // a download
      // The same payload without a key is never superseded.
      event({"relay-progress", progressPayload("t1", 2), std::nullopt}, true),
      event(records::PageEvent::forwarded("relay-complete", progressPayload("t3", 100)), true),
      event(progress("t1", 3), true),
  };
  for (std::size_t maxEntries : {1, 2, 3, 256}) {
    SCOPED_TRACE(maxEntries);
    EventQueue queue(0);
    std::size_t pushedBytes = 0;
    std::vector<std::string> expected;
    for (const auto& [object, key, delivered] : pushed) {
      pushedBytes += object.size();
      if (delivered) expected.push_back(json::Value::parse(object).dump());
      (void)queue.pushObject(object, key);
    }
    std::size_t bytes = 0;
    EXPECT_EQ(deliveredEntries(queue, maxEntries, &bytes), expected);
    EXPECT_EQ(bytes, pushedBytes);
    EXPECT_EQ(queue.superseded(), 2u);
    // Emptied: the next push asks for a drain again.
    EXPECT_TRUE(queue.push(progress("t1", 4)));
  }
}

TEST(EventQueueProgress, APageThatKeepsUpSeesEveryProgressEvent) {
  EventQueue queue;
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    (void)queue.push(progress("t1", i));
    auto got = deliveredEntries(queue, 256);
    seen.insert(seen.end(), got.begin(), got.end());
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(queue.superseded(), 0u);
}

// Below the threshold every progress event waits its turn; from it on, each new one supersedes
// every waiting one of its transfer, also those queued before the threshold was reached, and
// none of another transfer.
TEST(EventQueueProgress, SupersedesOnlyOnceThePageIsBehind) {
  EventQueue queue(4);
  (void)queue.push(progress("t1", 0));
  (void)queue.push("x", json::Value(1));
  (void)queue.push(progress("t1", 1));
  (void)queue.push(progress("t2", 1));
  EXPECT_EQ(queue.superseded(), 0u);
  (void)queue.push(progress("t1", 2));  // the fifth waiting entry
  EXPECT_EQ(queue.superseded(), 2u);
  (void)queue.push(progress("t1", 3));
  EXPECT_EQ(queue.superseded(), 3u);
  auto seen = deliveredEntries(queue, 256);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(json::Value::parse(seen[0])["event"], "x");
  EXPECT_EQ(json::Value::parse(seen[1])["payload"]["transfer_id"], "t2");
  EXPECT_EQ(json::Value::parse(seen[2])["payload"]["bytes_read"], 3);
  // Emptied, the queue starts below the threshold again.
  (void)queue.push(progress("t1", 4));
  (void)queue.push(progress("t1", 5));
  EXPECT_EQ(deliveredEntries(queue, 256).size(), 2u);
}

// Emitters racing a drainer: every other event arrives once and in order, each transfer's
// progress arrives in order and ends with its last value, and the bytes add up.
TEST(EventQueueProgress, ConcurrentProgressKeepsOrderAndLastValues) {
  constexpr int kThreads = 3;
  constexpr int kPerThread = 4000;
  EventQueue queue(0);
  std::atomic<std::size_t> pushedBytes = 0;
  std::size_t takenBytes = 0;
  std::vector<json::Value> seen;
  std::atomic<int> finished = 0;
  {
    std::vector<std::jthread> emitters;
    for (int t = 0; t < kThreads; ++t) {
      emitters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const records::PageEvent e =
              i % 10 == 0 ? records::PageEvent{"x", json::Value({t, i}), std::nullopt}
                          : progress("t" + std::to_string(t), i);
          std::string object = eventObject(e.name, e.payload);
          pushedBytes += object.size();
          (void)queue.pushObject(std::move(object), e.progress);
        }
        ++finished;
      });
    }
    auto collect = [&] {
      for (const auto& e : deliveredEntries(queue, 64, &takenBytes))
        seen.push_back(json::Value::parse(e));
    };
    while (finished.load() < kThreads) collect();
    collect();
  }
  EXPECT_EQ(takenBytes, pushedBytes.load());
  std::vector<int> nextOther(kThreads, 0), lastProgress(kThreads, -1);
  for (const auto& e : seen) {
    if (e["event"] == "x") {
      int t = e["payload"][0].get<int>();
      ASSERT_EQ(e["payload"][1].get<int>(), nextOther[t]);
      nextOther[t] += 10;
      // Progress emitted before this event was delivered before it, or superseded.
      ASSERT_LT(lastProgress[t], e["payload"][1].get<int>());
    } else {
      int t = std::stoi(e["payload"]["transfer_id"].get<std::string>().substr(1));
      int read = e["payload"]["bytes_read"].get<int>();
      ASSERT_GT(read, lastProgress[t]);
      lastProgress[t] = read;
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(nextOther[t], kPerThread);
    EXPECT_EQ(lastProgress[t], kPerThread - 1);
  }
}

}  // namespace
}  // namespace tamrok::shell
