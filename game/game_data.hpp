// Reads the game's authored JSON data under assets/.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

// The JSON object in assets/RELATIVE_PATH; none, with a logged error, when it is missing
// or not an object.
std::optional<nlohmann::json> ReadGameAsset(const char* relativePath);
