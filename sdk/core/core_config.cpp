#include "sdk/core/core_config.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/net/web_request.hpp"

namespace Tarvo {
namespace {

constexpr std::array<std::pair<CoreConfig::Platform, std::string_view>, 4> kPlatformNames{{
    {CoreConfig::Platform::Google_PlayStore, "Google_PlayStore"},
    {CoreConfig::Platform::Amazon_AppStore, "Amazon_AppStore"},
    {CoreConfig::Platform::Apple_AppStore, "Apple_AppStore"},
    {CoreConfig::Platform::Distribution_Portal, "Distribution_Portal"},
}};

// Authored enums may be written by name or by value; anything else is an authoring error.
template <class Enum>
Enum ReadEnum(const nlohmann::json& value, std::optional<Enum> (*fromName)(std::string_view), const char* field,
              int count) {
    if (value.is_string()) {
        if (const auto parsed = fromName(value.get<std::string>())) return *parsed;
        throw std::invalid_argument(std::string(field) + ": unknown value " + value.get<std::string>());
    }
    if (value.is_number_integer()) {
        const int number = value.get<int>();
        if (number >= 0 && number < count) return static_cast<Enum>(number);
    }
    throw std::invalid_argument(std::string(field) + ": unknown value " + value.dump());
}

}  // namespace

struct CoreConfig::ConfigState {
    engine::Ref<CoreConfig> instance;
    StoreUrlHook onGetStoreUrl;
    std::function<void()> onCheckIntegration;
};

CoreConfig::ConfigState& CoreConfig::State() { return engine::AppState<ConfigState>(); }

CoreConfig* CoreConfig::Instance() { return State().instance.Get(); }
const CoreConfig::StoreUrlHook& CoreConfig::OnGetStoreUrl() { return State().onGetStoreUrl; }
void CoreConfig::SetOnGetStoreUrl(StoreUrlHook hook) { State().onGetStoreUrl = std::move(hook); }
const std::function<void()>& CoreConfig::OnCheckIntegration() { return State().onCheckIntegration; }
void CoreConfig::SetOnCheckIntegration(std::function<void()> hook) { State().onCheckIntegration = std::move(hook); }

std::string_view Name(CoreConfig::Platform platform) {
    for (const auto& [value, name] : kPlatformNames)
        if (value == platform) return name;
    return "Google_PlayStore";
}

std::optional<CoreConfig::Platform> CoreConfig::PlatformFromName(std::string_view name) {
    for (const auto& [value, text] : kPlatformNames)
        if (text == name) return value;
    return std::nullopt;
}

void CoreConfig::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    targetFrameRate = fields.value("targetFrameRate", targetFrameRate);
    if (fields.contains("platform")) platform = ReadEnum(fields["platform"], &PlatformFromName, "platform", 4);
    emulateDevice = fields.value("emulateDevice", emulateDevice);
    if (fields.contains("EmulateDeviceType"))
        EmulateDeviceType =
            ReadEnum(fields["EmulateDeviceType"], &TarvoManager::DeviceTypeFromName, "EmulateDeviceType", 5);
    AmazonStoreASIN = fields.value("AmazonStoreASIN", AmazonStoreASIN);
    AppleStoreAppId = fields.value("AppleStoreAppId", AppleStoreAppId);
    APIToken = fields.value("APIToken", APIToken);
    PrivacyPolicyUrl = fields.value("PrivacyPolicyUrl", PrivacyPolicyUrl);
    TermsOfServiceUrl = fields.value("TermsOfServiceUrl", TermsOfServiceUrl);
    FacebookUrl = fields.value("FacebookUrl", FacebookUrl);
    InstagramUrl = fields.value("InstagramUrl", InstagramUrl);
    YouTubeUrl = fields.value("YouTubeUrl", YouTubeUrl);
    TwitterUrl = fields.value("TwitterUrl", TwitterUrl);
    simulatedInstalledApps = fields.value("simulatedInstalledApps", simulatedInstalledApps);
    IsReleaseMode = fields.value("IsReleaseMode", IsReleaseMode);
    ConnectivityProbeUrl = fields.value("ConnectivityProbeUrl", ConnectivityProbeUrl);
    ExtraCertificateAuthorities = fields.value("ExtraCertificateAuthorities", ExtraCertificateAuthorities);
}

void CoreConfig::OnLoad() {
    State().instance.Reset(this);
    engine::Application::SetTargetFrameRate(targetFrameRate);
    if (!ExtraCertificateAuthorities.empty())
        engine::WebRequests::SetExtraCertificateAuthorities(engine::Application::assetsPath() /
                                                            ExtraCertificateAuthorities);
}

}  // namespace Tarvo
