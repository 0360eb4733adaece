/*
 * Makes tokens by hex-encoding bytes from a replaceable random source, and measures and compares
 * them; no state is shared between calls, and a source failure is passed up in place of a token.
 */
#include "shell/devhost/access_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace tamrok::shell::devhost {

Status kernelRandom(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    // May deliver fewer bytes than asked, so each pass requests only the remainder.
    ssize_t n = getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::string("no secure random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> randomToken(const RandomSource& source) {
  std::array<unsigned char, 16> bytes{};
  if (Status filled = source(bytes.data(), bytes.size()); !filled) return filled.takeError();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: 0xA7 becomes "a7".
    token += kHex[b >> 4];
    token += kHex[b & 0x0f];
  }
  return token;
}

std::size_t tokenLength(std::string_view token) {
  std::size_t characters = 0;
  for (char c : token) {
    // Continuation bytes are 10xxxxxx, so C3 A9 counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;  // not a continuation
  }
  return characters;
}

bool tokensEqual(std::string_view given, std::string_view expected) {
  // Walk the expected token in full whatever is given, so neither a common prefix nor the
  // given length shortens the loop.
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Zero stands in past the end of `given`; the size mismatch has already set `diff`.
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  // Two empty strings leave `diff` at 0; without the second test they would match.
  return diff == 0 && !expected.empty();
}

}  // namespace tamrok::shell::devhost
