// Checks and masks for the fields clients send, shared by every endpoint.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// Letters, digits, '.', '_' and '-', 1 to 255 of them.
bool IsPackageIdentifier(std::string_view text);
inline constexpr std::array<std::string_view, 4> kPlatformNames = {"Google_PlayStore", "Amazon_AppStore",
                                                                   "Apple_AppStore", "Distribution_Portal"};
// One of the four store platforms' names ("Google_PlayStore", ...).
bool IsKnownPlatform(std::string_view name);
// The media type of a Content-Type value, lower case, without its parameters.
std::string MediaType(std::string_view contentType);
// Enough of an identifier to tell two apart in the journal, not enough to recover it.
std::string Masked(const std::optional<std::string>& value);

}  // namespace backend
