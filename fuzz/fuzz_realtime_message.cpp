// Frames from the realtime service: decoding and dispatch must never crash, every event they
// raise must carry a payload the page can be sent, and a frame that decodes must write back as
// a frame that decodes to the same message.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "realtime/dispatch.h"
#include "realtime/event_sink.h"
#include "realtime/message_codec.h"
#include "shell/bridge_protocol.h"

namespace {

class CheckingSink : public tamrok::realtime::EventSink {
 public:
  void emitEvent(tamrok::records::PageEvent event) override {
    if (event.name.empty()) std::abort();
    // The shell writes every event as JSON; that must work for whatever the service sent.
    auto text = tamrok::shell::eventObject(event.name, event.payload);
    if (text.empty() || text.front() != '{') std::abort();
    ++count;
  }
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckingSink sink;
  tamrok::realtime::handleMessage(bytes, sink);

  auto decoded = tamrok::realtime::decodeMessage(bytes);
  // A frame that decodes always raises at least "ws-message"; one that does not raises nothing.
  if (decoded.has_value() != (sink.count > 0)) std::abort();
  if (decoded) {
    if (auto wire = tamrok::realtime::encodeMessage(decoded->message)) {
      auto again = tamrok::realtime::decodeMessage(*wire);
      if (!again) std::abort();
      if (again->message.Type != decoded->message.Type ||
          again->message.From != decoded->message.From || again->message.To != decoded->message.To)
        std::abort();
    }
  }
  return 0;
}
