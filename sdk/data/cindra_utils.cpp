#include "sdk/data/cindra_utils.hpp"

#include <strings.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/bounded_json.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/system_info.hpp"
#include "engine/version.hpp"
#include "sdk/core/authentication_core.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/data/network.hpp"
#include "sdk/data/secure_address.hpp"
#include "sdk/natives/android_bridge.hpp"
#include "sdk/utils/invariant_text.hpp"

namespace Tarvo::Core::Utils {
namespace {

using nlohmann::json;

constexpr const char* kLogPrefix = "CindraUtils >> ";

// Puts the separator between items, so "com.a" and "com.b" give "com.a;com.b". The test looks at
// the text so far, so empty items at the front leave no separator behind. Items are not escaped.
std::string Joined(const std::vector<std::string>& items, char separator) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// Accepts the forms a flag may arrive in: true, 0 or 1, and "true" or "false" in any letter case.
// Anything else, such as 2, 1.0, "1" or null, gives no value, and the caller then keeps its
// default.
std::optional<bool> ReadFlag(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() && (value == 0 || value == 1)) return value == 1;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (strcasecmp(text.c_str(), "true") == 0) return true;
        if (strcasecmp(text.c_str(), "false") == 0) return false;
    }
    return std::nullopt;
}

// The form goes in the request's body; it is never written to the log.
engine::Routine JsonRequest(std::string url, CindraUtils::Form form, CindraUtils::JsonCallback callback) {
    const auto deliver = [&callback](const json* root) {
        if (!callback) return;
        try {
            callback(root);
        } catch (const std::exception& error) {
            engine::Debug::LogException(error);
        }
    };
    const engine::WebRequest request = DataManagement::Network::POST(url, form);
    co_yield request;
    if (const auto error = request.error()) {
        engine::Debug::LogError(std::string(kLogPrefix) + url + ": " + *error);
        deliver(nullptr);
        co_return;
    }
    if (engine::Application::isDebugBuild()) engine::Debug::Log("CindraUtils Response: " + request.text());
    const json root = engine::ParseBoundedJson(request.text());
    if (root.is_discarded()) {
        engine::Debug::LogError(std::string(kLogPrefix) + "The answer of " + url + " is not JSON");
        deliver(nullptr);
        co_return;
    }
    deliver(root.is_null() ? nullptr : &root);
}

// Waits for the pre-configuration, picks the address that belongs to the key and posts the form
// there. When the address is absent or refused, the callback hears null and no request is made.
engine::Routine ConfigByKey(const char* key, CindraUtils::Form form, CindraUtils::JsonCallback callback) {
    // This wait ends even if the pre-configuration request failed, because Init() sets the flag on
    // failure too. It does need Init() to have been called at some point.
    if (!CindraUtils::IsInitialized()) {
        const engine::WaitUntil initialized{[] { return CindraUtils::IsInitialized(); }};
        co_yield initialized;
    }
    const auto& metadata = CindraUtils::preConfigMetadata();
    // Any key other than this one selects the second address, which is how "house_ad_config_url"
    // gets there.
    const bool ads = std::string_view(key) == "ad_config_url";
    std::optional<std::string> url;
    if (metadata) url = ads ? metadata->adConfigUrl : metadata->vexaAdConfigUrl;
    if (url && !DataManagement::IsSecureOrLoopbackUrl(*url)) {
        // The form carries the device and user identifiers: never over plain http to another host.
        engine::Debug::LogError(std::string(kLogPrefix) + "The " + key +
                                " of the pre-configuration is not https: " + *url);
        // Clearing the address sends a refused one down the same path as a missing one.
        url.reset();
    }
    if (!url) {
        if (callback) callback(nullptr);
        co_return;
    }
    // The nested request now owns the form and the callback and reports the outcome itself, so
    // neither may be used here after this line.
    engine::Routine request = JsonRequest(*url, std::move(form), std::move(callback));
    co_yield request;
}

// Hosted by the SDK manager; without one the request cannot run, and the callback hears none.
bool StartOnManager(engine::Routine routine, const CindraUtils::JsonCallback& callback) {
    auto* manager = TarvoManager::Instance();
    if (!manager) {
        engine::Debug::LogError(std::string(kLogPrefix) + "No SDK manager to run the request on");
        if (callback) callback(nullptr);
        return false;
    }
    manager->StartRoutine(std::move(routine));
    return true;
}

// The default parameters leave the time zone out, so every request sent from here builds its form
// through this function.
CindraUtils::Form FormWithTimezone() {
    auto form = CindraUtils::getDefaultRequestParameters();
    form.AddField("timezone", CindraUtils::GetTimezone());
    return form;
}

}  // namespace

// Turns the answer into metadata without ever failing: null or a non-object gives all defaults,
// and a member of the wrong type keeps its default while the others are still read.
PreConfigMetadata PreConfigMetadata::FromAnswer(const json* answer) {
    PreConfigMetadata metadata;
    if (!answer) return metadata;
    if (!answer->is_object()) {
        engine::Debug::LogError(std::string(kLogPrefix) + "The pre-configuration answer is not a JSON object");
        return metadata;
    }
    std::string mistyped;
    // Collects the names for a single log message, for example "enable_vfr, country".
    const auto note = [&mistyped](const char* key) { mistyped += (mistyped.empty() ? "" : ", ") + std::string(key); };
    // A missing flag is normal and stays silent. Unlike the texts below, a flag sent as null
    // counts as mistyped, because ReadFlag() has no value for it.
    const auto flag = [&](const char* key, bool& field) {
        const auto it = answer->find(key);
        if (it == answer->end()) return;
        if (const auto value = ReadFlag(*it))
            field = *value;
        else
            note(key);
    };
    // The field's type is left open because the country is a plain string and the two addresses
    // are optional ones. A null counts as absent, so an address then stays empty.
    const auto text = [&](const char* key, auto& field) {
        const auto it = answer->find(key);
        if (it == answer->end() || it->is_null()) return;
        if (it->is_string())
            field = it->get<std::string>();
        else
            note(key);
    };
    flag("enable_vfr", metadata.enableVfr);
    flag("disable_brightdata", metadata.disableBrightData);
    flag("disable_promo", metadata.disablePromo);
    text("country", metadata.country);
    text("ad_config_url", metadata.adConfigUrl);
    text("house_ad_config_url", metadata.vexaAdConfigUrl);
    if (!mistyped.empty())
        engine::Debug::LogError(
            std::string(kLogPrefix) +
            "The pre-configuration answer has members of the wrong type, left at their defaults: " + mistyped);
    return metadata;
}

CindraUtils& CindraUtils::Instance() { return engine::AppState<CindraUtils>(); }
bool CindraUtils::IsInitialized() { return Instance().isInitialized_; }
const std::optional<PreConfigMetadata>& CindraUtils::preConfigMetadata() { return Instance().preConfigMetadata_; }

void CindraUtils::Init() {
    auto& self = Instance();
    if (self.started_) return;
    self.started_ = true;
    RegisterWithInspector();
    const JsonCallback finish = [](const json* root) {
        auto& utils = Instance();
        utils.preConfigMetadata_ = PreConfigMetadata::FromAnswer(root);
        utils.isInitialized_ = true;
    };
    const std::string backend = CoreConfig::InstanceBackendUrl();
    if (backend.empty()) {
        // The shipped configuration names no host: the game plays offline, and the requests
        // that wait for the pre-configuration hear that there is none.
        engine::Debug::Log(std::string(kLogPrefix) +
                           "No backend is configured (BackendUrl is empty): no pre-configuration is requested");
        finish(nullptr);
        return;
    }
    const std::string url = backend + kPreConfigPath;
    StartOnManager(JsonRequest(url, FormWithTimezone(), finish), finish);
}

// Each field reads the metadata afresh, so it shows defaults before the answer arrives and the
// real values afterwards. Without a manager there is nothing to register on, and the step is
// skipped.
void CindraUtils::RegisterWithInspector() {
    auto* manager = TarvoManager::Instance();
    if (!manager) return;
    const auto metadata = [] { return preConfigMetadata().value_or(PreConfigMetadata{}); };
    engine::Inspector::Register(*manager, "CindraUtils")
        .Field("IsInitialized", "Whether the backend start-up has finished",
               [] { return std::string(IsInitialized() ? "true" : "false"); })
        .Field("PreConfigMetadata.country", "The country the backend reported",
               [metadata] { return metadata().country; })
        .Field("PreConfigMetadata.adConfigUrl", "The advert configuration address, or (none)",
               [metadata] { return metadata().adConfigUrl.value_or("(none)"); })
        .Field("PreConfigMetadata.vexaAdConfigUrl", "The second advert configuration address, or (none)",
               [metadata] { return metadata().vexaAdConfigUrl.value_or("(none)"); });
}

void CindraUtils::GetAdConfig(JsonCallback callback) { GetConfigByKey("ad_config_url", std::move(callback)); }
void CindraUtils::GetHouseAdConfig(JsonCallback callback) {
    GetConfigByKey("house_ad_config_url", std::move(callback));
}

void CindraUtils::GetConfigByKey(const char* key, JsonCallback callback) {
    // The form is filled now and not after the wait, so it describes the device and user as they
    // are at the time of this call.
    auto form = FormWithTimezone();
    StartOnManager(ConfigByKey(key, std::move(form), callback), callback);
}

void CindraUtils::GetJsonResponse(const std::string& url,
                                  const std::optional<std::map<std::string, std::string>>& parameters,
                                  JsonCallback callback) {
    // This request does not wait for the pre-configuration, as its address comes from the caller.
    // The caller's parameters are added after the default ones, in name order because they come
    // from a map.
    auto form = FormWithTimezone();
    if (parameters)
        for (const auto& [name, value] : *parameters) form.AddField(name, value);
    StartOnManager(JsonRequest(url, std::move(form), callback), callback);
}

CindraUtils::Form CindraUtils::getDefaultRequestParameters(std::optional<Form> form) {
    // Continues a form handed in by the caller, whose fields then come before these, or starts an
    // empty one.
    Form fields = form ? std::move(*form) : Form();
    const auto& device = engine::Application::device();
    auto* manager = TarvoManager::Instance();
    // Without a manager the list falls back to this application alone, the entry that
    // GetInstalledApps() also ends with.
    const auto installedApps =
        manager ? manager->GetInstalledApps() : std::vector<std::string>{engine::Application::identifier()};
    // Read once and sent under two names, "system_memory_size" and "ram", so both carry the same
    // number.
    const long long memory = engine::SystemInfo::systemMemorySize();
    fields.AddField("package_name", engine::Application::identifier());
    fields.AddField("platform", CoreConfig::InstancePlatformName());
    fields.AddField("app_name", engine::Application::productName());
    fields.AddField("version", engine::Application::version());
    fields.AddField("device_id", engine::SystemInfo::deviceUniqueIdentifier());
    fields.AddField("model", engine::SystemInfo::deviceModel());
    // The backend receives this flag as the words "True" and "False", while "test" further down is
    // sent as "1" or "0".
    fields.AddField("is_tv", TarvoManager::IsTV() ? "True" : "False");
    fields.AddField("installed_apps", Joined(installedApps, ';'));
    fields.AddField("os", engine::SystemInfo::operatingSystem());
    fields.AddField("graphics_device_name", engine::SystemInfo::graphicsDeviceName());
    fields.AddField("system_memory_size", memory);
    fields.AddField("screen_width", static_cast<long long>(engine::Screen::width()));
    fields.AddField("screen_height", static_cast<long long>(engine::Screen::height()));
    fields.AddField("screen_dpi", InvariantText::FormatFloat(device.screenDpi));
    fields.AddField("app_platform", std::string(engine::RuntimePlatformName(engine::Application::platform())));
    fields.AddField("installer_name", device.installerName);
    fields.AddField("engine_version", std::string(engine::kEngineVersion));
    fields.AddField("install_mode", device.installMode);
    fields.AddField("system_language", device.systemLanguage);
    // The field is sent even when there is no user id, with an empty text as its value.
    fields.AddField("user_id", Modules::Authentication_Core::GetUserId(true).value_or(""));
    fields.AddField("device_name", engine::SystemInfo::deviceName());
    fields.AddField("processor", engine::SystemInfo::processorType());
    fields.AddField("ram", memory);
    fields.AddField("graphics_ram", static_cast<long long>(engine::SystemInfo::graphicsMemorySize()));
    fields.AddField("max_texture_size", static_cast<long long>(engine::SystemInfo::maxTextureSize()));
    fields.AddField("test", engine::Application::isDebugBuild() ? "1" : "0");
    return fields;
}

// Asks the Android bridge on whatever platform this runs, and sends its answer on unchanged.
std::string CindraUtils::GetTimezone() {
    engine::Debug::Log("Current Timezone Android: " + Natives::Android::AndroidBridge::GetTimeZone());
    return Natives::Android::AndroidBridge::GetTimeZone();
}

}  // namespace Tarvo::Core::Utils
