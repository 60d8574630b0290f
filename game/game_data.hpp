// Reads the game's authored JSON data under assets/.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

// The JSON object in assets/RELATIVE_PATH, read once per application (once per process
// without one); none, with a logged error, when it is missing or not an object.
const std::optional<nlohmann::json>& ReadGameAsset(const char* relativePath);

// The list under `key` of an asset read with ReadGameAsset; none (logged, naming `where`)
// when it is missing or not a list, and none without a log line when there is no asset.
const nlohmann::json* GameAssetList(const std::optional<nlohmann::json>& asset, const char* key, const char* where);
