#pragma once
// The client's outgoing queue: encoded messages waiting for a connection's writer. It is made
// once per client and outlives its connections, so what was queued while no connection was up
// goes out on the next one. Bounded: when full, the newest message is refused (the caller
// logs and drops it); pushing never waits for the writer.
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

namespace tamrok::realtime {

class SendQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  // False when the queue already holds kCapacity messages.
  bool push(std::string message);
  std::optional<std::string> pop();
  std::size_t size() const;

  void setWaker(std::function<void()> waker);
  void clearWaker();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> items_;
  std::function<void()> waker_;
};

}  // namespace tamrok::realtime
