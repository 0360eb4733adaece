#include "net/url_escape.h"

namespace tamrok::net {
namespace {

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string escapePathSegment(std::string_view segment) {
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
