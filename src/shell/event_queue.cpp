#include "shell/event_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "shell/bridge_protocol.h"

namespace tamrok::shell {

bool EventQueue::push(std::string_view name, const std::optional<json::Value>& payload) {
  return pushObject(eventObject(name, payload));
}

bool EventQueue::pushObject(std::string object) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(object));
  return pending_.size() == 1;
}

std::vector<std::string> EventQueue::drainFrames(std::size_t maxPerFrame) {
  std::vector<std::string> events;
  {
    std::lock_guard lock(mutex_);
    events.swap(pending_);
  }
  maxPerFrame = std::max<std::size_t>(maxPerFrame, 1);
  std::vector<std::string> frames;
  for (std::size_t start = 0; start < events.size(); start += maxPerFrame) {
    std::size_t end = std::min(events.size(), start + maxPerFrame);
    std::vector<std::string> batch(std::make_move_iterator(events.begin() + start),
                                   std::make_move_iterator(events.begin() + end));
    frames.push_back(eventFrame(batch));
  }
  return frames;
}

std::optional<EventQueue::Batch> EventQueue::takeBatch(std::size_t maxEntries) {
  std::vector<std::string> taken;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return std::nullopt;
    maxEntries = std::max<std::size_t>(maxEntries, 1);
    if (pending_.size() <= maxEntries) {
      taken.swap(pending_);
    } else {
      auto end = pending_.begin() + static_cast<std::ptrdiff_t>(maxEntries);
      taken.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(end));
      pending_.erase(pending_.begin(), end);
      more = true;
    }
  }
  // The frame is written outside the lock so emitters are not held up by a big batch.
  return Batch{eventFrame(taken), taken.size(), more};
}

}  // namespace tamrok::shell
