// A time stamp that parses must format to text that parses back to the same stamp.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/time_stamp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto stamp = tamrok::json::parseTimeStamp(text);
  if (!stamp) return 0;
  auto again = tamrok::json::parseTimeStamp(tamrok::json::formatTimeStamp(*stamp));
  if (!again || !(*again == *stamp)) std::abort();
  return 0;
}
