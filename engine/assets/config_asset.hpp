// Configuration assets: data objects authored as JSON files under assets/ that name their
// type ({"type": "CoreConfig", "name": ..., fields...}). A registry maps type names to
// classes; loading an asset reads its fields, then runs its load hook, once per application.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {

class ConfigAsset : public Object {
public:
    std::string name;
    virtual std::string_view TypeName() const = 0;

protected:
    friend class ConfigAssets;
    // Reads the authored fields; missing fields keep their defaults.
    virtual void Deserialize(const nlohmann::json& fields) = 0;
    // Runs once after the asset has been read.
    virtual void OnLoad() {}
};

class ConfigAssets {
public:
    using Factory = std::function<std::unique_ptr<ConfigAsset>()>;
    static void RegisterType(std::string typeName, Factory factory);
    template <class T>
    static void RegisterType(std::string typeName) {
        RegisterType(std::move(typeName), [] { return std::make_unique<T>(); });
    }
    // Loads assets/PATH (a relative path such as "modules/CoreConfig.json"), or returns
    // the asset already loaded from it. None, with a logged error, when the file is
    // missing, malformed or names an unknown type.
    static ConfigAsset* Load(std::string_view relativePath);
    // Reads an asset from JSON text (tests, generated assets); owned by the registry.
    static ConfigAsset* LoadFromJson(std::string_view key, std::string_view jsonText);

private:
    static ConfigAsset* Build(const std::string& key, const nlohmann::json& json);
};

}  // namespace engine
