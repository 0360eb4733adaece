#pragma once
// Events (and call answers) waiting between the thread that produced them and the shell thread
// that hands them to the page. Responsible for order and batching only: it does not know the
// page or the transport, and it never drops an entry on its own.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tamrok::shell {

class EventQueue {
 public:
  // A devhost frame holds at most this many events so one burst cannot become one huge message
  // the page must parse in a single task.
  static constexpr std::size_t kMaxEventsPerFrame = 256;

  // Writes the event's JSON on the calling thread (so the payload is captured as it was) and
  // queues it. Returns true when the queue was empty before, meaning no drain is scheduled
  // yet and the caller must schedule one.
  bool push(std::string_view name, const std::optional<json::Value>& payload);
  // Queues an already written JSON object (a call's answer) behind everything queued so far,
  // so the page sees what an operation emitted before it sees the operation's answer.
  bool pushObject(std::string object);

  // Everything queued so far as frames, oldest first: one JSON object for a lone entry, a JSON
  // array for several.
  std::vector<std::string> drainFrames(std::size_t maxPerFrame = kMaxEventsPerFrame);

  struct Batch {
    std::string frame;  // as drainFrames() writes one
    std::size_t count = 0;
    bool more = false;  // entries are still queued; the caller must schedule another take
  };
  // The oldest `maxEntries` entries (at least one) as one frame, leaving the rest queued;
  // no value when the queue is empty.
  std::optional<Batch> takeBatch(std::size_t maxEntries);

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;  // JSON objects in emission order, guarded by mutex_
};

}  // namespace tamrok::shell
