// The engine layer's version, reported to services the game talks to.
#pragma once

#include <string_view>

namespace engine {

inline constexpr std::string_view kEngineVersion = "1.0.0";

}  // namespace engine
