// Whole small files that a player, tester or studio hands the game (assets, settings, remote
// values). A directory, a device, a file that fails mid-read or one past the size cap is
// "cannot be read" like a missing one, never an exception out of the stream.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// The bytes of `file`, or none when it is not a readable regular file of at most kMaxTextFileBytes.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file);

}  // namespace engine
