/*
 * Counts waiting bytes and blocks emitters while the count is at or over the limit, until
 * release() or stop() wakes them.
 */
#include "shell/event_backlog.h"

namespace tamrok::shell {

void EventBacklog::waitForRoom() {
  std::unique_lock lock(mutex_);
  // Waiting reserves nothing, so later add() calls can carry the count past the limit.
  room_.wait(lock, [this] { return stopped_ || bytes_ < limit_; });
}

void EventBacklog::add(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  bytes_ += bytes;
}

void EventBacklog::release(std::size_t bytes) {
  bool roomMade = false;
  {
    std::lock_guard lock(mutex_);
    bool wasFull = bytes_ >= limit_;
    bytes_ -= bytes < bytes_ ? bytes : bytes_;
    // With a limit of 100, falling from 120 to 90 wakes the waiters; 90 to 50 does not.
    roomMade = wasFull && bytes_ < limit_;
  }
  if (roomMade) room_.notify_all();
}

void EventBacklog::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  room_.notify_all();
}

std::size_t EventBacklog::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace tamrok::shell
