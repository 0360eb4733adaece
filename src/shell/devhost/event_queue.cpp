/*
 * Turns events into text on the emitting thread, then lets the drainer take the whole backlog in
 * one swap and cut it into frames.
 */
#include "shell/devhost/event_queue.h"

#include <algorithm>
#include <utility>

#include "shell/devhost/bridge_protocol.h"

namespace tamrok::shell::devhost {

bool EventQueue::push(std::string_view name, const std::optional<json::Value>& payload) {
  std::string object = eventObject(name, payload);
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(object));
  return pending_.size() == 1;
}

std::vector<std::string> EventQueue::drainFrames(std::size_t maxPerFrame) {
  std::vector<std::string> events;
  {
    std::lock_guard lock(mutex_);
    // Leaves pending_ empty, so the next push returns true again; framing then runs without
    // holding up emitters.
    events.swap(pending_);
  }
  // With zero, start would never advance.
  maxPerFrame = std::max<std::size_t>(maxPerFrame, 1);
  std::vector<std::string> frames;
  for (std::size_t start = 0; start < events.size(); start += maxPerFrame) {
    // 600 events at 256 per frame leave as 256, 256 and 88.
    std::size_t end = std::min(events.size(), start + maxPerFrame);
    std::vector<std::string> batch(std::make_move_iterator(events.begin() + start),
                                   std::make_move_iterator(events.begin() + end));
    frames.push_back(eventFrame(batch));
  }
  return frames;
}

}  // namespace tamrok::shell::devhost
