#include "sdk/core/core_config.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/core/module_slot.hpp"
#include "sdk/core/tarvo_config.hpp"
#include "sdk/data/network.hpp"

namespace Tarvo {
namespace {

// Serves both Name and PlatformFromName, so a new platform needs an entry here. The count that
// Deserialize passes to ReadEnum for the platform has to grow with it.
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
    // A string is only tried as a name: for the platform, "2" in quotes throws while a bare 2 is
    // accepted.
    if (value.is_string()) {
        if (const auto parsed = fromName(value.get<std::string>())) return *parsed;
        throw std::invalid_argument(std::string(field) + ": unknown value " + value.get<std::string>());
    }
    if (value.is_number_integer()) {
        const int number = value.get<int>();
        // Keeps the cast within the enumerators, provided they count up from 0 without gaps. With
        // a count of 4, the numbers 0 to 3 pass and 4 throws.
        if (number >= 0 && number < count) return static_cast<Enum>(number);
    }
    // Reached by numbers out of range and by other kinds of value such as true, 1.5 or null; dump
    // puts the offending value in the message.
    throw std::invalid_argument(std::string(field) + ": unknown value " + value.dump());
}

// Read through nlohmann, a fraction would be cut and a number past int's range converted with
// undefined behaviour; -1 is the platform's own rate, as in the engine.
int FrameRateField(const nlohmann::json& fields, int fallback) {
    const auto it = fields.find("targetFrameRate");
    if (it == fields.end()) return fallback;
    if (it->is_number_integer() && *it >= -1 && *it <= 1000) return it->get<int>();
    throw std::invalid_argument("targetFrameRate: not a whole number from -1 to 1000: " + it->dump());
}

// Lets a caller append a path that begins with a slash without doubling it: "base//" becomes
// "base", and a text of slashes alone becomes empty.
std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Backend settings given by code for this run; OnLoad puts both over the loaded fields.
struct RunBackend {
    std::string baseUrl;
    std::filesystem::path certificateAuthorities;
};

constexpr const char* kHealthPath = "/health";

// Logs and still returns null when nothing is loaded, so callers must test the result; the two
// below answer with an empty text.
CoreConfig* InstanceOrError(std::string_view reading) {
    auto* config = CoreConfig::Instance();
    if (!config) engine::Debug::LogError("No CoreConfig is loaded; " + std::string(reading) + " is sent empty");
    return config;
}

}  // namespace

struct CoreConfig::ConfigState {
    engine::Ref<CoreConfig> instance;
    StoreUrlHook onGetStoreUrl;
    std::function<void()> onCheckIntegration;
    std::optional<RunBackend> runBackend;
    std::optional<std::string> runProbe;
    std::function<void()> backendStartUp;
};

CoreConfig::ConfigState& CoreConfig::State() { return engine::AppState<ConfigState>(); }

CoreConfig* CoreConfig::Instance() { return Core::Modules::ModuleSlot<CoreConfig, ConfigState>::Get(); }
const CoreConfig::StoreUrlHook& CoreConfig::OnGetStoreUrl() { return State().onGetStoreUrl; }
void CoreConfig::SetOnGetStoreUrl(StoreUrlHook hook) { State().onGetStoreUrl = std::move(hook); }
const std::function<void()>& CoreConfig::OnCheckIntegration() { return State().onCheckIntegration; }
void CoreConfig::SetOnCheckIntegration(std::function<void()> hook) { State().onCheckIntegration = std::move(hook); }
void CoreConfig::SetBackendStartUp(std::function<void()> start) { State().backendStartUp = std::move(start); }

std::string CoreConfig::InstancePlatformName() {
    const auto* config = InstanceOrError("the platform");
    return config ? std::string(Name(config->platform)) : std::string();
}

std::string CoreConfig::InstanceBackendUrl() {
    const auto* config = InstanceOrError("the backend address");
    return config ? WithoutTrailingSlashes(config->BackendUrl) : std::string();
}

void CoreConfig::UseBackend(std::string baseUrl, std::filesystem::path certificateAuthorities) {
    // Only stored here. A call after OnLoad leaves the loaded fields as they are, and a second
    // call replaces both values of the first.
    State().runBackend = RunBackend{std::move(baseUrl), std::move(certificateAuthorities)};
}

void CoreConfig::UseConnectivityProbe(std::string url) { State().runProbe = std::move(url); }

std::string_view CoreConfig::PlatformCode(Platform platform) {
    switch (platform) {
        case Platform::Google_PlayStore:
            return "gp";
        case Platform::Amazon_AppStore:
            return "amazon";
        case Platform::Apple_AppStore:
            return "apple";
        // Distribution_Portal ends here too. The code becomes part of the request path in
        // FetchTarvoConfig, so a change here changes the address asked for.
        default:
            return "unknown";
    }
}

std::string_view Name(CoreConfig::Platform platform) {
    for (const auto& [value, name] : kPlatformNames)
        if (value == platform) return name;
    // Reached only by a value missing from the table, such as one made by a cast.
    return "Google_PlayStore";
}

std::optional<CoreConfig::Platform> CoreConfig::PlatformFromName(std::string_view name) {
    for (const auto& [value, text] : kPlatformNames)
        if (text == name) return value;
    return std::nullopt;
}

void CoreConfig::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    targetFrameRate = FrameRateField(fields, targetFrameRate);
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
    DeveloperPageUrl = fields.value("DeveloperPageUrl", DeveloperPageUrl);
    AppleDeveloperPageUrl = fields.value("AppleDeveloperPageUrl", AppleDeveloperPageUrl);
    AppleStoreHost = fields.value("AppleStoreHost", AppleStoreHost);
    GooglePlayHost = fields.value("GooglePlayHost", GooglePlayHost);
    BackendUrl = fields.value("BackendUrl", BackendUrl);
    RequestTimeoutSeconds = fields.value("RequestTimeoutSeconds", RequestTimeoutSeconds);
    if (!(RequestTimeoutSeconds > 0) || !std::isfinite(RequestTimeoutSeconds))
        throw std::invalid_argument("RequestTimeoutSeconds: not a positive number of seconds");
    simulatedInstalledApps = fields.value("simulatedInstalledApps", simulatedInstalledApps);
    IsReleaseMode = fields.value("IsReleaseMode", IsReleaseMode);
    ConnectivityProbeUrl = fields.value("ConnectivityProbeUrl", ConnectivityProbeUrl);
    ExtraCertificateAuthorities = fields.value("ExtraCertificateAuthorities", ExtraCertificateAuthorities);
}

void CoreConfig::OnLoad() {
    auto& state = State();
    Core::Modules::ModuleSlot<CoreConfig, ConfigState>::Set(this);
    engine::Application::SetTargetFrameRate(targetFrameRate);
    engine::WebRequests::SetDefaultTimeout(RequestTimeoutSeconds);
    if (const char* token = std::getenv(kApiTokenVariable); APIToken.empty() && token) APIToken = token;
    if (state.runBackend) {
        BackendUrl = state.runBackend->baseUrl;
        ExtraCertificateAuthorities = state.runBackend->certificateAuthorities.string();
        // A backend of this run's own is reachable when its health answers; the build's
        // probe target may be a host this run is not meant to reach.
        ConnectivityProbeUrl = WithoutTrailingSlashes(BackendUrl) + kHealthPath;
    }
    if (state.runProbe) ConnectivityProbeUrl = *state.runProbe;
    if (!ExtraCertificateAuthorities.empty()) {
        const auto file = engine::Application::assetsPath() / ExtraCertificateAuthorities;
        if (!std::filesystem::is_regular_file(file))
            engine::Debug::LogError("CoreConfig >> The certificate authorities file is missing: " + file.string());
        engine::WebRequests::SetExtraCertificateAuthorities(file);
    }
}

void CoreConfig::Init(TarvoManager& manager) {
    Module::Init(manager);
    engine::Inspector::Register(manager, "CoreConfig")
        .Operation("FetchTarvoConfig", "Fetches this application's configuration record from the backend",
                   [] {
                       if (const auto* config = Instance()) config->FetchTarvoConfig();
                   })
        .Operation("CheckIntegration", "Runs the integration check (editor only)",
                   [] {
                       if (const auto* config = Instance()) config->CheckIntegration();
                   })
        .Field("platform", "The store platform of the build", [] { return InstancePlatformName(); })
        .Field("StoreURL", "This application's store page, or (none)",
               [] {
                   const auto* config = Instance();
                   return config ? config->GetStoreURL().value_or("(none)") : std::string("(none)");
               })
        .Field("DeveloperPageURL", "The maker's developer page on the store", [] {
            const auto* config = Instance();
            return config ? config->GetDeveloperPageURL() : std::string();
        });
    const auto startBackend = State().backendStartUp;
    if (!startBackend) return;
    try {
        startBackend();
    } catch (const std::exception& error) {
        engine::Debug::LogError(std::string("CoreConfig >> The backend start-up failed: ") + error.what());
    }
}

std::optional<std::string> CoreConfig::GetStoreURL() const {
    // In the editor only the hook can answer. It receives both store identifiers, and without a
    // hook there is no link whatever the platform.
    if (engine::Application::isEditor()) {
        const auto& hook = OnGetStoreUrl();
        if (!hook) return std::nullopt;
        return hook(*this, AmazonStoreASIN, AppleStoreAppId);
    }
    const std::string& package = engine::Application::identifier();
    // An empty identifier would give a link to no page at all.
    const auto missing = [](const char* what) {
        engine::Debug::LogError(std::string("CoreConfig >> No store link: ") + what + " is empty");
        return std::optional<std::string>();
    };
    switch (platform) {
        case Platform::Apple_AppStore:
            if (AppleStoreAppId.empty()) return missing("AppleStoreAppId");
            return "itms-apps://" + AppleStoreHost + "/app/id" + AppleStoreAppId;
        case Platform::Amazon_AppStore:
            // The ASIN takes precedence and the package is the fallback. With B0X the link ends in
            // "asin=B0X"; with no ASIN and the package com.a.b it ends in "p=com.a.b".
            if (!AmazonStoreASIN.empty()) return "amzn://apps/android?asin=" + AmazonStoreASIN;
            if (package.empty()) return missing("the package identifier");
            return "amzn://apps/android?p=" + package;
        case Platform::Google_PlayStore:
            if (package.empty()) return missing("the package identifier");
            return "https://" + GooglePlayHost + "/store/apps/details?id=" + package;
        // No link is built for this platform. Naming it instead of using a default lets the
        // compiler warn when a new platform is not handled.
        case Platform::Distribution_Portal:
            break;
    }
    return std::nullopt;
}

std::string CoreConfig::GetDeveloperPageURL() const {
    return platform == Platform::Apple_AppStore ? AppleDeveloperPageUrl : DeveloperPageUrl;
}

void CoreConfig::CheckIntegration() const {
    if (!engine::Application::isEditor()) return;
    // Tested before the call because an empty std::function throws when called.
    if (const auto& hook = OnCheckIntegration()) hook();
}

engine::AsyncResult<void> CoreConfig::FetchTarvoConfig() const {
    engine::AsyncResult<void> done;
    if (BackendUrl.empty()) {
        engine::Debug::LogError("CoreConfig >> FetchTarvoConfig: no backend is configured (BackendUrl is empty)");
        done.SetError("no backend is configured");
        return done;
    }
    const std::string url = WithoutTrailingSlashes(BackendUrl) + "/api/editorconfig/" +
                            std::string(PlatformCode(platform)) + "/" + engine::Application::identifier();
    // The record is dropped once logged: it carries the networks' credentials.
    Core::DataManagement::Network::GETAsync<TarvoConfig>(url, APIToken)
        .Then([done, url](const engine::AsyncResult<std::optional<TarvoConfig>>& fetched) mutable {
            std::string problem;
            if (fetched.Failed())
                problem = fetched.Error();
            else if (!fetched.Value())
                problem = "the answer is null";
            if (!problem.empty()) {
                engine::Debug::LogError("CoreConfig >> FetchTarvoConfig from " + url + " failed: " + problem);
                done.SetError(problem);
                return;
            }
            engine::Debug::Log(TarvoConfig::kTypeName);
            done.SetValue();
        });
    return done;
}

}  // namespace Tarvo
