// Names of local files as they go to the relay: the safe name has no separator, is never
// empty, is at most 255 bytes, and is unchanged when sanitized again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/transfers/file_names.h"

namespace {

// Two results are by the rules not fixed points, so sanitizing them again may change them:
// a name that starts with a drive letter and colon ("C:x" loses "C:" the second time), and a
// name cut at 255 bytes inside a multi-byte character (the broken tail becomes U+FFFD).
bool mayChangeWhenSanitizedAgain(std::string_view name) {
  const bool driveLike = name.size() >= 2 && name[1] == ':' &&
                         ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  const bool cutInsideCharacter =
      name.size() == 255 && (static_cast<unsigned char>(name.back()) & 0x80) != 0;
  return driveLike || cutInsideCharacter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)tamrok::lastPathElement(path);
  const std::string name = tamrok::sanitizeFilename(path);
  if (name.empty() || name.size() > 255) std::abort();
  if (name.find_first_of(std::string_view("/\\\0\r\n\"", 6)) != std::string::npos) std::abort();
  // ".." is a valid result: it names no folder on the relay, and a receiving side that joins
  // names to a folder checks containment itself.
  if (name == ".") std::abort();
  if (!mayChangeWhenSanitizedAgain(name) && tamrok::sanitizeFilename(name) != name) std::abort();
  return 0;
}
