#include "realtime/dispatch.h"

#include <array>
#include <string>

#include "realtime/message_codec.h"
#include "records/codec.h"

namespace tamrok::realtime {
namespace {

// Kinds whose event carries the payload as a JSON object (or null).
constexpr std::array<std::string_view, 5> kObjectKinds = {
    "relay-ready", "relay-progress", "relay-complete", "relay-cancelled", "relay-upload-progress"};

// Kinds whose event carries the payload untouched (null when there is none).
constexpr std::array<std::string_view, 2> kRawKinds = {"contact-request", "contact-accepted"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& kinds, const std::string& type) {
  for (std::string_view kind : kinds) {
    if (type == kind) return true;
  }
  return false;
}

// The kind-specific event of one message, when its payload fits the kind's row.
void emitKindEvent(const DecodedMessage& decoded, EventSink& events) {
  const std::string& type = decoded.message.Type;
  const std::optional<json::Value>& payload = decoded.payload;
  if (oneOf(kObjectKinds, type)) {
    if (payload && (payload->is_object() || payload->is_null()))
      events.emitEvent(records::PageEvent::forwarded(type, *payload));
  } else if (type == "notification") {
    if (!payload) return;
    auto record = records::decode<records::Notification>(*payload);
    if (record) events.emitEvent(records::PageEvent::of(type, *record));
  } else if (oneOf(kRawKinds, type)) {
    events.emitEvent(
        records::PageEvent::forwarded(type, payload ? *payload : json::Value(nullptr)));
  } else if (type == "folder-transfer") {
    // A null payload is no announcement: without folder and files there is nothing for the
    // page to download, so it gets only the generic event.
    if (!payload || !payload->is_object()) return;
    json::Value announcement = *payload;
    announcement["from"] = decoded.message.From;  // the service's word on the sender wins
    events.emitEvent(records::PageEvent::forwarded(type, std::move(announcement)));
  } else if (type == "offline-delivery-ready") {
    events.emitEvent(records::PageEvent{type, std::nullopt, std::nullopt});
  }
}

}  // namespace

void handleMessage(std::string_view bytes, EventSink& events) {
  auto decoded = decodeMessage(bytes);
  if (!decoded) return;
  emitKindEvent(*decoded, events);
  events.emitEvent(records::PageEvent::forwarded("ws-message", messageForPage(*decoded)));
}

}  // namespace tamrok::realtime
