// The outgoing queue's bound, its handling of upload progress messages and its drop log.
#include "realtime/send_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/log_capture.h"
#include "support/logger.h"

namespace tamrok::realtime {
namespace {

// Built by hand, without escaping, so to and id must be text that JSON takes as it is. The
// progress member stays at 50 whatever read and size are: the end of a transfer has to be told
// from bytes_read and size.
std::string progress(const std::string& to, const std::string& id, long read, long size) {
  return R"({"type":"relay-upload-progress","from":"me","to":")" + to +
         R"(","payload":{"transfer_id":")" + id + R"(","filename":"a.bin","size":)" +
         std::to_string(size) + R"(,"bytes_read":)" + std::to_string(read) + R"(,"progress":50}})";
}

// The number makes each message distinct, so a test can check the order after draining.
std::string other(int n) {
  return R"({"type":"n","from":"me","payload":)" + std::to_string(n) + "}";
}

// Empties the queue, so anything a test wants to know of its size must be asked before.
std::vector<std::string> drain(SendQueue& queue) {
  std::vector<std::string> out;
  while (auto message = queue.pop()) out.push_back(std::move(*message));
  return out;
}

using test::LogCapture;
using test::occurrences;

TEST(SendQueueProgress, MarksOnlyReadableUploadProgress) {
  struct Case {
    std::string text;
    bool marked;
    std::string key;
    bool last;
  };
  // The key is the recipient, a line feed and the transfer id. A message is the last once
  // bytes_read reaches size, so 120 of 100 counts, and so does 0 of 0 for an empty file.
  const std::vector<Case> cases = {
      {progress("bob", "t1", 10, 100), true, "bob\nt1", false},
      {progress("bob", "t1", 100, 100), true, "bob\nt1", true},
      {progress("bob", "t1", 120, 100), true, "bob\nt1", true},  // the file grew
      {progress("bob", "t1", 0, 0), true, "bob\nt1", true},
      {other(1), false, "", false},
      {R"({"type":"relay-upload-progress","from":"me","payload":null})", false, "", false},
      {R"({"type":"relay-upload-progress","from":"me","payload":{"transfer_id":7}})", false, "",
       false},
      {R"({"type":"relay-upload-progress","from":"me",)", false, "", false},  // cut short
  };
  for (const auto& c : cases) {
    auto mark = progressMark(c.text);
    ASSERT_EQ(mark.has_value(), c.marked) << c.text;
    if (!mark) continue;
    EXPECT_EQ(mark->key, c.key) << c.text;
    EXPECT_EQ(mark->last, c.last) << c.text;
  }
}

TEST(SendQueueProgress, NewerProgressReplacesTheWaitingOneAndOthersKeepTheirOrder) {
  SendQueue queue;
  ASSERT_TRUE(queue.push(progress("bob", "t1", 1, 100)));
  ASSERT_TRUE(queue.push(other(1)));
  ASSERT_TRUE(queue.push(progress("bob", "t2", 1, 100)));
  ASSERT_TRUE(queue.push(progress("carol", "t1", 1, 100)));  // another recipient's transfer
  ASSERT_TRUE(queue.push(other(2)));
  // Same key as the first push: that older message leaves and this one goes to the back rather
  // than into its place. Six pushes thus leave five messages, with other(1) in front.
  ASSERT_TRUE(queue.push(progress("bob", "t1", 2, 100)));
  EXPECT_EQ(drain(queue), (std::vector<std::string>{other(1), progress("bob", "t2", 1, 100),
                                                    progress("carol", "t1", 1, 100), other(2),
                                                    progress("bob", "t1", 2, 100)}));
}

TEST(SendQueueProgress, FullQueueRefusesOthersButNeverTheLastProgress) {
  SendQueue queue;
  for (int i = 0; i < static_cast<int>(SendQueue::kCapacity); ++i)
    ASSERT_TRUE(queue.push(other(i)));
  EXPECT_FALSE(queue.push(other(100)));
  EXPECT_FALSE(queue.push(progress("bob", "t1", 50, 100)));  // a middle one may go
  // A last progress message goes in past the bound, so these two pushes bring the size to
  // kCapacity + 2.
  EXPECT_TRUE(queue.push(progress("bob", "t1", 100, 100)));  // the last one may not
  EXPECT_TRUE(queue.push(progress("bob", "t2", 100, 100)));
  EXPECT_EQ(queue.size(), SendQueue::kCapacity + 2);
  // A later last message of the same transfer replaces, never adds.
  EXPECT_TRUE(queue.push(progress("bob", "t1", 110, 100)));
  EXPECT_EQ(queue.size(), SendQueue::kCapacity + 2);
  auto sent = drain(queue);
  ASSERT_EQ(sent.size(), SendQueue::kCapacity + 2);
  // The plain messages hold the indexes up to kCapacity - 1. The replaced t1 message left its
  // place and went to the back, which moved t2 up to index kCapacity.
  EXPECT_EQ(sent[SendQueue::kCapacity - 1], other(static_cast<int>(SendQueue::kCapacity) - 1));
  EXPECT_EQ(sent[SendQueue::kCapacity], progress("bob", "t2", 100, 100));
  EXPECT_EQ(sent.back(), progress("bob", "t1", 110, 100));
}

TEST(SendQueueProgress, FullQueueTakesAMiddleProgressInPlaceOfItsOlderOne) {
  SendQueue queue;
  ASSERT_TRUE(queue.push(progress("bob", "t1", 1, 100)));
  // Starts at 1 because the progress message already holds one place; the queue is then exactly
  // full.
  for (int i = 1; i < static_cast<int>(SendQueue::kCapacity); ++i)
    ASSERT_TRUE(queue.push(other(i)));
  // Accepted although the queue is full, since the older message of the same key gives up its
  // place and the size does not grow.
  EXPECT_TRUE(queue.push(progress("bob", "t1", 2, 100)));
  EXPECT_EQ(queue.size(), SendQueue::kCapacity);
  auto sent = drain(queue);
  EXPECT_EQ(sent.front(), other(1));
  EXPECT_EQ(sent.back(), progress("bob", "t1", 2, 100));
}

TEST(SendQueueDrops, OneLinePerRunWithItsCountWhenTheRunEnds) {
  LogCapture capture;
  {
    // Lives in an inner block so that its destructor runs while the capture is still listening.
    SendQueue queue;
    for (int i = 0; i < static_cast<int>(SendQueue::kCapacity); ++i) queue.push(other(i));
    for (int i = 0; i < 812; ++i) EXPECT_FALSE(queue.push(other(i)));
    EXPECT_EQ(queue.droppedInRun(), 812u);
    // Making room does not end the run; the next accepted push does, and it resets the count.
    queue.pop();
    EXPECT_TRUE(queue.push(other(1)));  // ends the run
    EXPECT_EQ(queue.droppedInRun(), 0u);
    EXPECT_TRUE(queue.pop());
    EXPECT_TRUE(queue.push(other(2)));  // no run, no line
    // The push before filled the queue again, so these two refusals form a second run.
    EXPECT_FALSE(queue.push(other(3)));
    EXPECT_FALSE(queue.push(other(4)));
  }  // the queue's end ends the second run
  std::string logged = capture.text();
  EXPECT_EQ(occurrences(logged, "dropped"), 2u) << logged;
  EXPECT_EQ(occurrences(logged, "dropped 812 realtime messages while the channel was full"), 1u)
      << logged;
  EXPECT_EQ(occurrences(logged, "dropped 2 realtime messages while the channel was full"), 1u)
      << logged;
}

TEST(SendQueueDrops, WakesTheWriterOnlyForQueuedMessages) {
  SendQueue queue;
  int wakes = 0;
  queue.setWaker([&] { ++wakes; });
  // Three more than fit: the refused ones must not wake anybody.
  for (int i = 0; i < static_cast<int>(SendQueue::kCapacity) + 3; ++i) queue.push(other(i));
  EXPECT_EQ(wakes, static_cast<int>(SendQueue::kCapacity));
  queue.clearWaker();
  // Makes room so that the next push is accepted; the count then stays the same because the waker
  // is gone, not because the message was refused.
  queue.pop();
  queue.push(other(0));
  EXPECT_EQ(wakes, static_cast<int>(SendQueue::kCapacity));
}

}  // namespace
}  // namespace tamrok::realtime
