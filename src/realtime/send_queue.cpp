/*
 * Holds encoded messages between the threads that push them and the connection that pops them, in
 * a deque guarded by one mutex. A push first asks whether the text is upload progress, which
 * decides whether it replaces a waiting entry and which size limit applies. It then either wakes
 * the writer or adds to the count of drops, which is logged when a later push succeeds or the
 * queue is destroyed.
 */
#include "realtime/send_queue.h"

#include <algorithm>
#include <utility>

#include "json/value.h"
#include "support/logger.h"

namespace tamrok::realtime {
namespace {

constexpr std::string_view kProgressPrefix = R"({"type":"relay-upload-progress",)";

}  // namespace

std::optional<ProgressMark> progressMark(std::string_view encoded) {
  // Every other message is told apart by its first bytes, so only progress messages (about
  // ten a second per upload) are read whole.
  if (!encoded.starts_with(kProgressPrefix)) return std::nullopt;
  // Exceptions are off: malformed text yields a value that is not an object, so it queues as an
  // ordinary message.
  json::Value message = json::Value::parse(encoded, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto payload = message.find("payload");
  if (payload == message.end() || !payload->is_object()) return std::nullopt;
  auto id = payload->find("transfer_id");
  if (id == payload->end() || !id->is_string()) return std::nullopt;
  ProgressMark mark;
  auto to = message.find("to");
  if (to != message.end() && to->is_string()) mark.key = to->get<std::string>();
  // The separator is added even without a recipient, so a progress key is never empty and cannot
  // match the empty key of ordinary entries.
  mark.key += '\n';
  mark.key += id->get<std::string>();
  auto read = payload->find("bytes_read");
  auto size = payload->find("size");
  if (read != payload->end() && size != payload->end() && read->is_number() && size->is_number()) {
    // Reading 0 of 0 bytes counts as last; a missing or non-numeric count leaves it false.
    mark.last = read->get<double>() >= size->get<double>();
  }
  return mark;
}

std::string droppedMessagesText(std::size_t count) {
  return "dropped " + std::to_string(count) + " realtime message" + (count == 1 ? "" : "s") +
         " while the channel was full";
}

SendQueue::~SendQueue() {
  // Reads the count without mutex_, so no other thread may still be using the queue.
  if (droppedInRun_ > 0) log::warn(droppedMessagesText(droppedInRun_));
}

bool SendQueue::push(std::string message) {
  std::size_t endedRun = 0;
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    queued = enqueueLocked(std::move(message));
    if (queued) {
      endedRun = std::exchange(droppedInRun_, 0);
      // mutex_ is held and not recursive: a waker that called back into the queue here would
      // deadlock, so it should only schedule the pop.
      if (waker_) waker_();
    } else {
      ++droppedInRun_;
    }
  }
  // Logged after the lock is released, so slow logging does not hold up other pushes or the
  // writer.
  if (endedRun > 0) log::warn(droppedMessagesText(endedRun));
  return queued;
}

bool SendQueue::enqueueLocked(std::string message) {
  std::optional<ProgressMark> mark = progressMark(message);
  if (!mark) {
    if (items_.size() >= kCapacity) return false;
    items_.push_back(Entry{std::move(message), {}});
    return true;
  }
  // The newest progress of a transfer makes its waiting one worthless: the older leaves, the
  // newer joins at the back, so the messages between them keep their order.
  auto older = std::find_if(items_.begin(), items_.end(),
                            [&](const Entry& entry) { return entry.progressKey == mark->key; });
  if (older != items_.end()) {
    // Replacing leaves the size unchanged, so it needs no capacity check. Otherwise, with 64
    // entries waiting, ordinary progress is refused, while a last one is accepted until 128 are
    // waiting.
    items_.erase(older);
  } else if (items_.size() >= kCapacity + (mark->last ? kLastReserve : 0)) {
    return false;
  }
  items_.push_back(Entry{std::move(message), std::move(mark->key)});
  return true;
}

std::optional<std::string> SendQueue::pop() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  std::string front = std::move(items_.front().text);
  items_.pop_front();
  return front;
}

std::size_t SendQueue::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::size_t SendQueue::droppedInRun() const {
  std::lock_guard lock(mutex_);
  return droppedInRun_;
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
