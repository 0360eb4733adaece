#pragma once
// Events (and call answers) waiting between the thread that produced them and the shell thread
// that hands them to the page. Responsible for order and batching, and for one kind of
// shortening: when the page has fallen behind (more than `supersedeFrom` entries wait) and a
// newer progress event is queued while older ones with the same key (records::ProgressKey,
// given by whoever made the event) still wait, the older ones are superseded (left out of
// every frame). What the page then sees is still in
// emission order, only without progress it would have painted over at once; a page that keeps
// up sees every event. Nothing else is ever left out. It does not know the page or the
// transport.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.h"
#include "records/page_event.h"

namespace tamrok::shell {

class EventQueue {
 public:
  // A devhost frame holds at most this many events so one burst cannot become one huge message
  // the page must parse in a single task.
  static constexpr std::size_t kMaxEventsPerFrame = 256;
  // A queue this long means the page is behind: a window frame's worth of 32 KiB reads at a few
  // hundred MB/s, far more than a page that keeps up ever leaves waiting.
  static constexpr std::size_t kSupersedeFrom = 64;

  explicit EventQueue(std::size_t supersedeFrom = kSupersedeFrom) : supersedeFrom_(supersedeFrom) {}

  // Writes the event's JSON on the calling thread (so the payload is captured as it was) and
  // queues it. Returns true when the queue was empty before, meaning no drain is scheduled
  // yet and the caller must schedule one.
  bool push(const records::PageEvent& event);
  // An event that is never superseded.
  bool push(std::string_view name, const std::optional<json::Value>& payload);
  // Queues an already written JSON object (an event, or a call's answer) behind everything
  // queued so far, so the page sees what an operation emitted before it sees the operation's
  // answer. `progress`: the key of an event that a newer one may supersede.
  bool pushObject(std::string object,
                  const std::optional<records::ProgressKey>& progress = std::nullopt);

  // Everything queued so far as frames, oldest first: one JSON object for a lone entry, a JSON
  // array for several.
  std::vector<std::string> drainFrames(std::size_t maxPerFrame = kMaxEventsPerFrame);

  struct Batch {
    std::string frame;  // as drainFrames() writes one
    std::size_t count = 0;
    bool more = false;  // entries are still queued; the caller must schedule another take
    // The sizes of every object that left the queue with this batch: those in the frame and
    // those superseded on the way. What the caller counted when it pushed them.
    std::size_t bytes = 0;
  };
  // The oldest `maxEntries` entries (at least one) as one frame, leaving the rest queued;
  // no value when the queue is empty.
  std::optional<Batch> takeBatch(std::size_t maxEntries);

  // Progress events superseded so far (for tests and benchmarks).
  std::size_t superseded() const;

 private:
  struct Entry {
    std::string object;
    std::size_t size = 0;  // object's size when pushed; object is emptied when superseded
    bool superseded = false;
    std::string key;  // progress only: the joined ProgressKey; "" for every other entry
  };

  const std::size_t supersedeFrom_;
  mutable std::mutex mutex_;
  std::deque<Entry> pending_;  // in emission order, guarded by mutex_
  std::size_t front_ = 0;      // the position, counted since the start, of pending_.front()
  // The waiting (not superseded) progress events of each key, by position counted since the
  // start, oldest first.
  std::unordered_map<std::string, std::deque<std::size_t>> waiting_;
  std::size_t superseded_ = 0;
};

}  // namespace tamrok::shell
