// API tokens: made from the system's random source, kept only as their SHA-256 digest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace backend {

// A new token ("tvb_" and 64 hexadecimal digits); shown once, never stored.
std::string NewToken();
// A new random identifier of `bytes` random bytes, in hexadecimal.
std::string RandomHex(int bytes);
// The hexadecimal SHA-256 digest of `token`: what the service stores and compares.
std::string HashToken(std::string_view token);
// `count` bytes as lowercase hexadecimal digits.
std::string Hex(const unsigned char* bytes, std::size_t count);

}  // namespace backend
