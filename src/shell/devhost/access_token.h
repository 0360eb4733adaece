#pragma once
// The secret that keeps other local programs and web pages off the devhost: the page and the
// bridge are served only to requests that carry it. Responsible for making and comparing tokens,
// not for where they travel.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tamrok::shell::devhost {

// The shortest token the devhost accepts from its environment, in characters: as long as the
// ones it makes itself. A short one can be guessed by any page that can send requests here.
constexpr std::size_t kMinTokenLength = 32;

// The length of a token in characters (UTF-8 code points; a stray byte counts as one).
std::size_t tokenLength(std::string_view token);

// Fills `size` bytes at `out` from a secure random source, or fails with the reason.
using RandomSource = std::function<Status(unsigned char* out, std::size_t size)>;

// The kernel's secure random source (getrandom).
Status kernelRandom(unsigned char* out, std::size_t size);

// 32 lower-case hexadecimal characters from 16 bytes of `source`. Fails, rather than making a
// guessable token, when the source fails.
Result<std::string> randomToken(const RandomSource& source = kernelRandom);

// Equality whose running time does not depend on where the first difference is.
bool tokensEqual(std::string_view given, std::string_view expected);

}  // namespace tamrok::shell::devhost
