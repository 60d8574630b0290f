#include "game/game_data.hpp"

#include <fstream>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

std::optional<nlohmann::json> ReadGameAsset(const char* relativePath) {
    const auto path = engine::Application::assetsPath() / relativePath;
    std::ifstream in(path);
    if (!in) {
        engine::Debug::LogError(std::string("Game data missing: ") + relativePath);
        return std::nullopt;
    }
    auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        engine::Debug::LogError(std::string("Game data is not a JSON object: ") + relativePath);
        return std::nullopt;
    }
    return json;
}

const nlohmann::json* GameAssetList(const std::optional<nlohmann::json>& asset, const char* key, const char* where) {
    if (!asset) return nullptr;
    const auto it = asset->find(key);
    if (it != asset->end() && it->is_array()) return &*it;
    engine::Debug::LogError(std::string(where) + ": \"" + key + "\" is missing or not a list");
    return nullptr;
}
