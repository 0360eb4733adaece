#include "shell/event_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "shell/bridge_protocol.h"

namespace tamrok::shell {

namespace {

// One text per key, each part preceded by its length so no two keys join alike.
std::string joinedKey(const records::ProgressKey& key) {
  std::string out;
  for (const std::string* part : {&key.event, &key.transferID, &key.fileName}) {
    out += std::to_string(part->size());
    out += ':';
    out += *part;
  }
  return out;
}

}  // namespace

bool EventQueue::push(const records::PageEvent& event) {
  return pushObject(eventObject(event.name, event.payload), event.progress);
}

bool EventQueue::push(std::string_view name, const std::optional<json::Value>& payload) {
  return pushObject(eventObject(name, payload));
}

bool EventQueue::pushObject(std::string object,
                            const std::optional<records::ProgressKey>& progress) {
  std::string key = progress ? joinedKey(*progress) : std::string();
  std::lock_guard lock(mutex_);
  const bool wasEmpty = pending_.empty();
  const std::size_t size = object.size();
  pending_.push_back(Entry{std::move(object), size, false, key});
  if (!key.empty()) {
    const std::size_t position = front_ + pending_.size() - 1;
    auto found = waiting_.find(key);
    if (found == waiting_.end()) {
      waiting_.emplace(std::move(key), std::deque<std::size_t>{position});
    } else {
      std::deque<std::size_t>& positions = found->second;
      if (pending_.size() > supersedeFrom_) {
        // The page is behind: every older progress of this transfer leaves the frames but
        // keeps its place (and its size) until it is taken, so the count of what the caller
        // added stays exact.
        for (std::size_t older : positions) {
          Entry& entry = pending_[older - front_];
          entry.superseded = true;
          std::string().swap(entry.object);
          ++superseded_;
        }
        positions.clear();
      }
      positions.push_back(position);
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
        if (!entry.key.empty()) {
          // The oldest waiting progress of its key; the last one takes the key with it.
          auto it = waiting_.find(entry.key);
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
