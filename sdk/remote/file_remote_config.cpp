#include "sdk/remote/file_remote_config.hpp"

#include <nlohmann/json.hpp>

#include "engine/assets/config_asset.hpp"
#include "engine/assets/bounded_json.hpp"
#include "engine/assets/text_file.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/run_modules.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Modules {
namespace {

// Values are kept as text, the form every typed read of a key-value source converts from.
// A null counts as an absent key.
std::optional<DataManagement::KVData> ReadValues(const std::filesystem::path& file) {
    std::string problem;
    const auto text = engine::ReadTextFile(file, &problem);
    if (!text) {
        engine::Debug::LogError("RemoteConfig >> Cannot read remote values: " + file.string() + " " + problem);
        return std::nullopt;
    }
    const auto document = engine::ParseBoundedJson(*text, &problem);
    if (document.is_discarded() || !document.is_object()) {
        engine::Debug::LogError("RemoteConfig >> Cannot read remote values: " + file.string() +
                                (document.is_discarded() ? " is " + problem : " does not hold a JSON object"));
        return std::nullopt;
    }
    DataManagement::KVData values;
    for (const auto& [key, value] : document.items()) {
        if (value.is_null()) continue;
        values.SetString(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return values;
}

}  // namespace

void FileRemoteConfig::UseFile(const std::filesystem::path& file) {
    // The absolute path keeps naming the same file if the working directory changes before a later
    // Reload.
    const nlohmann::json fields{
        {"type", "FileRemoteConfig"}, {"name", "FileRemoteConfig"}, {"file", std::filesystem::absolute(file).string()}};
    if (auto* source = dynamic_cast<FileRemoteConfig*>(
            engine::ConfigAssets::LoadFromJson("run/FileRemoteConfig.json", fields.dump())))
        AddRunModule(*source);
}

void FileRemoteConfig::Init(TarvoManager& manager) {
    RemoteConfig_Core::Init(manager);
    engine::Inspector::Register(manager, "FileRemoteConfig")
        .Operation("Reload", "Reads the --remote-config file again", [this] { Reload(); })
        .Field("IsInitialized", "Whether remote values have been read",
               [] { return std::string(IsInitialized() ? "true" : "false"); });
}

void FileRemoteConfig::OnLoad() {
    SetInstance(this);
    Reload();
}

void FileRemoteConfig::Reload() {
    auto values = ReadValues(file);
    if (!values) return;
    // The new values must be in place before the announcement, because listeners read them from
    // this source. The whole set is replaced, so a key removed from the file is gone after a
    // reload.
    values_ = std::move(*values);
    SetInitialized(true);
    TriggerConfigUpdated();
}

void FileRemoteConfig::Deserialize(const nlohmann::json& fields) {
    RemoteConfig_Core::Deserialize(fields);
    file = fields.value("file", file.string());
}

}  // namespace Tarvo::Core::Modules
