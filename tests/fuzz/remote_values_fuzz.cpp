// Remote-value files (--remote-config FILE): read, announced to the typed variables, and
// every key read back as every type.
#include <nlohmann/json.hpp>

#include "engine/assets/config_asset.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/remote/file_remote_config.hpp"
#include "sdk/remote/rc_variable.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using Tarvo::Core::Modules::FileRemoteConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto file = fuzz::ScratchDirectory() / "remote.json";
    static FileRemoteConfig* source = [] {
        fuzz::App();
        Tarvo::RegisterSdkContent();
        const nlohmann::json fields{{"type", "FileRemoteConfig"}, {"name", "FileRemoteConfig"}, {"file", file.string()}};
        return dynamic_cast<FileRemoteConfig*>(engine::ConfigAssets::LoadFromJson("fuzz/remote.json", fields.dump()));
    }();
    if (!source) std::abort();
    const std::string_view text = fuzz::Bytes(data, size);
    fuzz::WriteFile(file, text);
    source->Reload();
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return 0;
    for (const auto& [key, value] : document.items()) {
        source->GetBool(key, false);
        source->GetInt(key, 0);
        source->GetLong(key, 0);
        source->GetFloat(key, 0);
        source->GetDouble(key, 0);
        source->GetString(key, "");
        source->GetJsonNode(key, "{}");
    }
    Tarvo::RemoteConfiguration::RC_Variable<std::int32_t>::Get("interstitial_time_interval").Value(30);
    Tarvo::RemoteConfiguration::RC_Variable<bool>::Get("enable_interstitial_ads").Value(true);
    return 0;
}
