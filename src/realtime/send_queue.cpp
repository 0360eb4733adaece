#include "realtime/send_queue.h"

namespace tamrok::realtime {

bool SendQueue::push(std::string message) {
  std::lock_guard lock(mutex_);
  if (items_.size() >= kCapacity) return false;
  items_.push_back(std::move(message));
  if (waker_) waker_();
  return true;
}

std::optional<std::string> SendQueue::pop() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  std::string front = std::move(items_.front());
  items_.pop_front();
  return front;
}

std::size_t SendQueue::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

void SendQueue::setWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void SendQueue::clearWaker() {
  std::lock_guard lock(mutex_);
  waker_ = nullptr;
}

}  // namespace tamrok::realtime
