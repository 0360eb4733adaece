/*
 * Escapes single address components byte by byte and decodes them again. Both escapers copy
 * unreserved characters and hand other bytes to one hex writer; they differ in how they treat a
 * space and a dot segment. The two decoders share one loop and differ only in what a malformed
 * escape does.
 */
#include "net/url_escape.h"

namespace tamrok::net {
namespace {

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Without the unsigned cast, a byte from 0x80 up could become a negative table index. 0xE9 gives
  // indexes 14 and 9, so "%E9".
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The one decoding loop; `strict` refuses a "%" without two hex digits.
std::optional<std::string> decode(std::string_view text, PlusSign plus, bool strict) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Two characters must follow the "%": "%41" yields 4 * 16 + 1, the byte "A", while a
      // trailing "%4" gives -1 for both digits.
      const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
      if (strict) return std::nullopt;
    }
    // An escaped plus never gets here, so "%2B" stays "+" even when a bare "+" means a space.
    out += (plus == PlusSign::Space && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view text, PlusSign plus) {
  // Dereferencing is sound because only strict decoding returns nullopt.
  return *decode(text, plus, false);
}

std::optional<std::string> percentDecodeStrict(std::string_view text, PlusSign plus) {
  return decode(text, plus, true);
}

std::string escapePathSegment(std::string_view segment) {
  // The loop below would leave dots alone, since they are unreserved; ".." becomes "%2E%2E" here,
  // while "a..b" passes unchanged.
  if (segment == "." || segment == "..") {
    std::string out;
    for (char c : segment) appendEscaped(out, c);
    return out;
  }
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (isUnreserved(c)) {
      out += c;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string escapeQueryComponent(std::string_view component) {
  std::string out;
  out.reserve(component.size());
  for (char c : component) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace tamrok::net
