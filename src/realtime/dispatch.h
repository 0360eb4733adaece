#pragma once
// Turns one incoming realtime frame into the page's events: the kind-specific event of the
// dispatch table (when the payload fits its row), then "ws-message" for every frame that
// decodes as a message. It answers nothing and changes no state; a frame that fits nothing is
// dropped without a word, so nothing here can end a connection.

#include <string_view>

#include "realtime/event_sink.h"

namespace tamrok::realtime {

void handleMessage(std::string_view bytes, EventSink& events);

}  // namespace tamrok::realtime
