#pragma once
// The client's outgoing queue: encoded messages waiting for a connection's writer. It is made
// once per client and outlives its connections, so what was queued while no connection was up
// goes out on the next one. Bounded: when full, the newest message is refused and dropped;
// pushing never waits for the writer.
//
// Upload progress messages are the one kind a newer message makes worthless: a progress
// message replaces the one of the same transfer still waiting (the older is removed, the newer
// goes to the back, so nothing else changes its place), and the last of a transfer (all bytes
// read) is never refused: when the queue is full and holds nothing of its transfer it goes in
// beyond the bound, within a reserve as large again.
//
// Drops are logged once per run of drops, when the run ends (the next message the queue takes,
// or the queue's end), with the count, instead of one line per message.
//
// The current connection registers a waker, called (under the queue's own short lock) after
// every push, so that the connection's I/O thread picks the message up; a connection clears
// its waker before it goes away, after which no call reaches it.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tamrok::realtime {

// What the queue needs to know of an upload progress message: which transfer's progress it
// is (recipient and transfer ID) and whether it is the transfer's last. No value for every
// other message (and for a progress message it cannot read).
struct ProgressMark {
  std::string key;
  bool last = false;
};
std::optional<ProgressMark> progressMark(std::string_view encoded);

class SendQueue {
 public:
  static constexpr std::size_t kCapacity = 64;
  // Room beyond kCapacity that only last progress messages may use.
  static constexpr std::size_t kLastReserve = kCapacity;

  SendQueue() = default;
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;
  ~SendQueue();

  // False when the message was dropped (the queue was full).
  bool push(std::string message);
  std::optional<std::string> pop();
  std::size_t size() const;
  // Messages dropped since the last one the queue took.
  std::size_t droppedInRun() const;

  void setWaker(std::function<void()> waker);
  void clearWaker();

 private:
  struct Entry {
    std::string text;
    std::string progressKey;  // empty: not a progress message
  };

  // Under mutex_: true when the message is queued.
  bool enqueueLocked(std::string message);

  mutable std::mutex mutex_;
  std::deque<Entry> items_;
  std::function<void()> waker_;
  std::size_t droppedInRun_ = 0;  // guarded by mutex_
};

// The line a run of `count` drops leaves in the log.
std::string droppedMessagesText(std::size_t count);

}  // namespace tamrok::realtime
