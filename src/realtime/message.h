#pragma once
// One realtime message, the same record in both directions. Payload holds unparsed JSON text
// (empty: no payload) that is written back as its JSON value.

#include <string>

namespace tamrok::realtime {

struct Message {
  std::string Type;
  std::string From;
  std::string To;
  std::string Payload;
};

}  // namespace tamrok::realtime
