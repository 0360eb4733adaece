#pragma once
// An event for the page: its name, its payload and, for a transfer's progress, the key that
// lets a newer report of the same transfer stand in for older ones the page has not seen yet.
// Payloads the process composes are records (records/events.h) written by the record rules;
// payloads forwarded from the realtime channel are kept as they came.

#include <optional>
#include <string>
#include <utility>

#include "json/value.h"

namespace tamrok::records {

// Two progress events with equal keys report on the same thing, so only the newer one matters
// to a page that has fallen behind. An upload's and a download's progress of one transfer
// differ in `fileName` (a download's report names no file).
struct ProgressKey {
  std::string event;
  std::string transferID;
  std::string fileName;

  bool operator==(const ProgressKey&) const = default;
};

struct PageEvent {
  std::string name;
  // No payload (nullopt) and a JSON null payload are different events for the page.
  std::optional<json::Value> payload;
  std::optional<ProgressKey> progress;  // set only for progress that may be superseded

  // A composed payload: `record` is written by its own toJson.
  template <class R>
  static PageEvent of(std::string name, const R& record) {
    return PageEvent{std::move(name), toJson(record), std::nullopt};
  }
  // A payload passed on as it came. The two progress kinds ("relay-progress" and
  // "relay-upload-progress") are keyed by their "transfer_id" text and "filename" text, when
  // the payload is an object with such a transfer ID.
  static PageEvent forwarded(std::string name, std::optional<json::Value> payload);
};

// Where events for the page go: the shell, the application object's forwarder, a test's
// recorder. Callable from any thread; events reach the page in the order they were emitted.
class PageEventSink {
 public:
  virtual ~PageEventSink() = default;
  // May wait while the page is behind (the shell holds emitters back rather than pile events
  // up).
  virtual void emitEvent(PageEvent event) = 0;
};

}  // namespace tamrok::records
