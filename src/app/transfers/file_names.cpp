#include "app/transfers/file_names.h"

#include <cstdint>

namespace tamrok {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume name that starts `path`: "C:" or "\\server\share"; 0 when none.
std::size_t volumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
  if (path.size() < 5 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) {
    return 0;
  }
  std::size_t i = 2;
  while (i < path.size() && !isSeparator(path[i])) ++i;  // server
  if (i + 1 >= path.size() || isSeparator(path[i + 1])) return 0;
  ++i;
  while (i < path.size() && !isSeparator(path[i])) ++i;  // share
  return i;
}

// Decodes one UTF-8 sequence at `text[i]` under the strict rules (no overlong forms, no
// surrogates, nothing above U+10FFFF). Returns its length, or 0 when the byte at `i` does not
// start a valid sequence.
std::size_t validSequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

bool isRemoved(char c) { return c == '\0' || c == '\n' || c == '\r' || c == '"' || c == '\\'; }

}  // namespace

std::string lastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeNameLength(path));
  std::size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return "\\";
  return std::string(path);
}

std::string sanitizeFilename(std::string_view name) {
  const std::string base = lastPathElement(name);
  std::string out;
  out.reserve(base.size());
  for (std::size_t i = 0; i < base.size();) {
    const std::size_t len = validSequenceLength(base, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD in place of the one byte that is not UTF-8
      ++i;
      continue;
    }
    if (len > 1 || !isRemoved(base[i])) out.append(base, i, len);
    i += len;
  }
  if (out.size() > kMaxNameBytes) out.resize(kMaxNameBytes);
  if (out.empty() || out == ".") return "unnamed_file";
  return out;
}

}  // namespace tamrok
