// Device identifiers are stored only as a keyed digest, so devices can be counted but not
// read back. The key is a secret of this installation, made on first use and kept in the
// data directory (instances that share their storage share this file too).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace backend {

// The installation's salt in `dataDirectory`, created (owner-only) when absent. Throws
// std::runtime_error naming the file when it cannot be read or made, or holds no salt.
std::string LoadDeviceSalt(const std::filesystem::path& dataDirectory);

// The hexadecimal HMAC-SHA256 of `deviceId` under `salt`. `salt` must not be empty.
std::string DeviceDigest(std::string_view salt, std::string_view deviceId);

}  // namespace backend
