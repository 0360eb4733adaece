#include "shell/event_queue.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "shell/bridge_protocol.h"

namespace tamrok::shell {

std::string_view progressKey(std::string_view object) {
  static constexpr std::array<std::string_view, 2> kPrefixes = {
      R"({"event":"relay-progress","payload":{"transfer_id":")",
      R"({"event":"relay-upload-progress","payload":{"transfer_id":")"};
  for (std::string_view prefix : kPrefixes) {
    if (!object.starts_with(prefix)) continue;
    const std::size_t idEnd = object.find('"', prefix.size());
    if (idEnd == std::string_view::npos) return {};
    // An escaped ID could hide its end; such progress is never superseded.
    if (object.substr(prefix.size(), idEnd - prefix.size()).find('\\') != std::string_view::npos) {
      return {};
    }
    if (object.substr(idEnd + 1).starts_with(R"(,")")) {
      const std::size_t nameEnd = object.find('"', idEnd + 3);
      if (nameEnd == std::string_view::npos) return {};
      return object.substr(0, nameEnd + 1);
    }
    return object.substr(0, idEnd + 1);
  }
  return {};
}

bool EventQueue::push(std::string_view name, const std::optional<json::Value>& payload) {
  return pushObject(eventObject(name, payload));
}

bool EventQueue::pushObject(std::string object) {
  std::lock_guard lock(mutex_);
  const bool wasEmpty = pending_.empty();
  const std::size_t size = object.size();
  pending_.push_back(Entry{std::move(object), size, false});
  std::string_view key = progressKey(pending_.back().object);
  if (!key.empty()) {
    const std::size_t position = front_ + pending_.size() - 1;
    // The node's key views an older entry's object, which may be emptied below: it is taken
    // out and re-keyed to the newest entry's text, the last of them to leave the queue.
    auto node = waiting_.extract(key);
    if (node.empty()) {
      waiting_.emplace(key, std::deque<std::size_t>{position});
    } else {
      if (pending_.size() > supersedeFrom_) {
        // The page is behind: every older progress of this transfer leaves the frames but
        // keeps its place (and its size) until it is taken, so the count of what the caller
        // added stays exact.
        for (std::size_t older : node.mapped()) {
          Entry& entry = pending_[older - front_];
          entry.superseded = true;
          std::string().swap(entry.object);
          ++superseded_;
        }
        node.mapped().clear();
      }
      node.mapped().push_back(position);
      node.key() = key;
      waiting_.insert(std::move(node));
    }
  }
  return wasEmpty;
}

std::vector<std::string> EventQueue::drainFrames(std::size_t maxPerFrame) {
  std::vector<std::string> frames;
  while (auto batch = takeBatch(maxPerFrame)) {
    frames.push_back(std::move(batch->frame));
    if (!batch->more) break;
  }
  return frames;
}

std::optional<EventQueue::Batch> EventQueue::takeBatch(std::size_t maxEntries) {
  std::vector<std::string> taken;
  Batch batch;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return std::nullopt;
    maxEntries = std::max<std::size_t>(maxEntries, 1);
    // A superseded entry always has its newer one behind it, so the queue never ends in one:
    // a take that finds entries finds at least one to deliver.
    while (!pending_.empty() && (taken.size() < maxEntries || pending_.front().superseded)) {
      Entry& entry = pending_.front();
      batch.bytes += entry.size;
      if (!entry.superseded) {
        std::string_view key = progressKey(entry.object);
        if (!key.empty()) {
          // The oldest waiting progress of its transfer; the last one takes the key with it.
          auto it = waiting_.find(key);
          if (it != waiting_.end() && !it->second.empty() && it->second.front() == front_) {
            it->second.pop_front();
            if (it->second.empty()) waiting_.erase(it);
          }
        }
        taken.push_back(std::move(entry.object));
      }
      pending_.pop_front();
      ++front_;
    }
    batch.more = !pending_.empty();
  }
  // The frame is written outside the lock so emitters are not held up by a big batch.
  batch.count = taken.size();
  batch.frame = eventFrame(taken);
  return batch;
}

std::size_t EventQueue::superseded() const {
  std::lock_guard lock(mutex_);
  return superseded_;
}

}  // namespace tamrok::shell
