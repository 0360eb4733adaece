#pragma once
// Where the realtime channel's events go. The application object forwards them to the page
// through the shell; tests record them. The realtime code never knows which one it talks to.

#include <optional>
#include <string>

#include "json/value.h"

namespace tamrok::realtime {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from the thread that signs in and from connection threads. It may wait while the
  // page is behind (the shell holds emitters back rather than pile events up), and the
  // connection then reads nothing meanwhile. No payload (nullopt) and a JSON null payload are
  // different events for the page.
  virtual void emit(const std::string& name, const std::optional<json::Value>& payload) = 0;
};

}  // namespace tamrok::realtime
