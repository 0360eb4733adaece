// Names of local files as they go to the relay: the safe name has no separator, is never
// empty, is at most 255 bytes, and is unchanged when sanitized again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)tamrok::lastPathElement(path);
  const std::string name = tamrok::sanitizeFilename(path);
  if (name.empty() || name.size() > 255) std::abort();
  if (name.find_first_of(std::string_view("/\\\0\r\n\"", 6)) != std::string::npos) std::abort();
  if (name == "." || name == "..") std::abort();
  if (tamrok::sanitizeFilename(name) != name) std::abort();
  return 0;
}
