/*
 * Turns JSON into typed configuration objects and keeps one per key. Load reads a file below the
 * assets directory, LoadFromJson takes text, and both finish in Build, which makes the object with
 * the factory registered for its "type". Factories must therefore be registered before the first
 * load. The registry owns the objects; callers get raw pointers, or null after a logged error.
 */
#include "engine/assets/config_asset.hpp"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

// The transparent std::less<> lets a string_view be looked up without building a std::string.
struct Registry {
    std::map<std::string, ConfigAssets::Factory, std::less<>> factories;
    std::map<std::string, std::unique_ptr<ConfigAsset>, std::less<>> loaded;
};

Registry& State() { return AppState<Registry>(); }

}  // namespace

ConfigAsset* ConfigAssets::Build(const std::string& key, const nlohmann::json& json) {
    // The order matters: indexing a const JSON object by a missing key is undefined behaviour.
    if (!json.is_object() || !json.contains("type") || !json["type"].is_string()) {
        Debug::LogError("Configuration asset " + key + " names no type");
        return nullptr;
    }
    const auto type = json["type"].get<std::string>();
    const auto factory = State().factories.find(type);
    if (factory == State().factories.end()) {
        Debug::LogError("Configuration asset " + key + " has an unknown type: " + type);
        return nullptr;
    }
    auto asset = factory->second();
    try {
        asset->name = json.value("name", type);  // throws when the name is not a string
        asset->Deserialize(json);
    } catch (const std::exception& error) {
        Debug::LogError("Configuration asset " + key + " is malformed: " + error.what());
        return nullptr;
    }
    ConfigAsset* raw = asset.get();
    // Stored before OnLoad runs, so a hook that loads its own path finds this object instead of
    // recursing. Storing under a used key destroys the earlier asset and leaves pointers to it
    // dangling.
    State().loaded[key] = std::move(asset);
    raw->OnLoad();
    return raw;
}

void ConfigAssets::RegisterType(std::string typeName, Factory factory) {
    State().factories[std::move(typeName)] = std::move(factory);
}

ConfigAsset* ConfigAssets::Load(std::string_view relativePath) {
    auto& loaded = State().loaded;
    // Keys are compared as written, so two spellings of one path load two objects. Failures aren't
    // stored; the next call tries again.
    if (const auto it = loaded.find(relativePath); it != loaded.end()) return it->second.get();
    const std::filesystem::path relative(relativePath);
    if (relative.is_absolute() || relativePath.find("..") != std::string_view::npos) {
        Debug::LogError("Configuration asset path must stay inside the assets: " + std::string(relativePath));
        return nullptr;
    }
    const auto file = Application::assetsPath() / relative;
    std::ifstream in(file);
    if (!in) {
        Debug::LogError("Configuration asset not found: " + std::string(relativePath));
        return nullptr;
    }
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        Debug::LogError("Configuration asset is not valid JSON: " + std::string(relativePath));
        return nullptr;
    }
    return Build(std::string(relativePath), json);
}

ConfigAsset* ConfigAssets::LoadFromJson(std::string_view key, std::string_view jsonText) {
    const auto json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded()) {
        Debug::LogError("Configuration asset is not valid JSON: " + std::string(key));
        return nullptr;
    }
    return Build(std::string(key), json);
}

}  // namespace engine
