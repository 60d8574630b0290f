// Whole small files that a player, tester or studio hands the game (assets, settings, remote
// values). A directory, a device, a file that fails mid-read or one past the size cap is
// refused as a missing one is, with its own reason, never an exception out of the stream.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// The bytes of `file`, or none when it is not a readable regular file of at most
// kMaxTextFileBytes; then `problem`, when given, says why in words that follow the file's name
// ("cannot be opened (No such file or directory)", "is not a regular file", "is larger than 64 MiB").
std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string* problem = nullptr);

}  // namespace engine
