#include "game/game_data.hpp"

#include <map>
#include <mutex>
#include <string>

#include "engine/assets/text_file.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace {

// Authored data does not change while the game runs: each file is read and parsed once per
// application, and a broken one is reported once.
struct GameAssetCache {
    std::map<std::string, std::optional<nlohmann::json>, std::less<>> files;
};

std::optional<nlohmann::json> ParseGameAsset(const char* relativePath) {
    const auto text = engine::ReadTextFile(engine::Application::assetsPath() / relativePath);
    if (!text) {
        engine::Debug::LogError(std::string("Game data missing: ") + relativePath);
        return std::nullopt;
    }
    auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        engine::Debug::LogError(std::string("Game data is not a JSON object: ") + relativePath);
        return std::nullopt;
    }
    return json;
}

}  // namespace

const std::optional<nlohmann::json>& ReadGameAsset(const char* relativePath) {
    if (!engine::Application::Current()) {
        // Tools reading the data outside a game: one cache for the process, by full path.
        static std::mutex mutex;
        static std::map<std::string, std::optional<nlohmann::json>, std::less<>> files;
        const std::lock_guard lock(mutex);
        const std::string path = (engine::Application::assetsPath() / relativePath).string();
        if (const auto it = files.find(path); it != files.end()) return it->second;
        return files.emplace(path, ParseGameAsset(relativePath)).first->second;
    }
    auto& files = engine::AppState<GameAssetCache>().files;
    if (const auto it = files.find(std::string_view(relativePath)); it != files.end()) return it->second;
    return files.emplace(relativePath, ParseGameAsset(relativePath)).first->second;
}

const nlohmann::json* GameAssetList(const std::optional<nlohmann::json>& asset, const char* key, const char* where) {
    if (!asset) return nullptr;
    const auto it = asset->find(key);
    if (it != asset->end() && it->is_array()) return &*it;
    engine::Debug::LogError(std::string(where) + ": \"" + key + "\" is missing or not a list");
    return nullptr;
}
