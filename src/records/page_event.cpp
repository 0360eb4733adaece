/*
 * Wraps a payload that arrives ready-made as a page event, adding a key to progress reports that
 * name their transfer.
 */
#include "records/page_event.h"

namespace tamrok::records {

PageEvent PageEvent::forwarded(std::string name, std::optional<json::Value> payload) {
  PageEvent event{std::move(name), std::move(payload), std::nullopt};
  // Read event.name here, as name was moved from above.
  if (event.name != "relay-progress" && event.name != "relay-upload-progress") return event;
  if (!event.payload || !event.payload->is_object()) return event;
  const auto id = event.payload->find("transfer_id");
  if (id == event.payload->end() || !id->is_string()) return event;
  ProgressKey key{event.name, id->get<std::string>(), {}};
  // A missing or non-text filename leaves fileName empty, and the key is still set.
  if (const auto file = event.payload->find("filename");
      file != event.payload->end() && file->is_string()) {
    key.fileName = file->get<std::string>();
  }
  event.progress = std::move(key);
  return event;
}

}  // namespace tamrok::records
