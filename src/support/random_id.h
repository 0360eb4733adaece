#pragma once
// Identifiers made from the operating system's secure random source: transfer and folder IDs,
// and multipart boundaries. Nothing here is seeded or kept between calls.

#include <string>

namespace tamrok {

// 32 lower-case hexadecimal characters from 16 random bytes, high half of each byte first.
std::string generateID();

// `count` random bytes written as lower-case hexadecimal (2 * count characters).
std::string randomHex(std::size_t count);

}  // namespace tamrok
