#pragma once
// Events waiting between emitEvent() (any thread) and the io thread that sends them to the
// bridge clients. Responsible for order and batching only: it does not know the clients, and it
// never drops an event on its own (whoever drains decides what to do with the frames).

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tamrok::shell::devhost {

class EventQueue {
 public:
  // A frame holds at most this many events so one burst cannot become one huge message the
  // page must parse in a single task.
  static constexpr std::size_t kMaxEventsPerFrame = 256;

  // Writes the event's JSON on the calling thread (so the payload is captured as it was) and
  // queues it. Returns true when the queue was empty before, meaning no drain is scheduled
  // yet and the caller must schedule one.
  bool push(std::string_view name, const std::optional<json::Value>& payload);

  // Everything queued so far as frames, oldest first: one JSON object for a lone event, a JSON
  // array for several.
  std::vector<std::string> drainFrames(std::size_t maxPerFrame = kMaxEventsPerFrame);

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;  // event objects in emission order, guarded by mutex_
};

}  // namespace tamrok::shell::devhost
