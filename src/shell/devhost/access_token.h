#pragma once
// The secret that keeps other local programs and web pages off the devhost: the page and the
// bridge are served only to requests that carry it. Responsible for making and comparing tokens,
// not for where they travel.

#include <string>
#include <string_view>

namespace tamrok::shell::devhost {

// 32 lower-case hexadecimal characters from 16 bytes of the kernel's secure random source.
std::string randomToken();

// Equality whose running time does not depend on where the first difference is.
bool tokensEqual(std::string_view given, std::string_view expected);

}  // namespace tamrok::shell::devhost
