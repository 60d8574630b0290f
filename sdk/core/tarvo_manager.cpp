#include "sdk/core/tarvo_manager.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/assets/device_profile.hpp"
#include "engine/assets/resources.hpp"
#include "engine/core/application.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/ads/cross_promotions_core.hpp"
#include "sdk/ads/vast_ads_core.hpp"
#include "sdk/analytics/analytics_core.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/module_slots_inspector.hpp"
#include "sdk/core/player_info.hpp"
#include "sdk/core/sdk_debug.hpp"
#include "sdk/data/internet_connectivity.hpp"
#include "sdk/natives/android_bridge.hpp"
#include "sdk/utils/misc_methods.hpp"

namespace Tarvo {
namespace {

using Core::Modules::Module;

constexpr std::array<std::pair<TarvoManager::DeviceType, std::string_view>, 5> kDeviceTypeNames{{
    {TarvoManager::DeviceType::FireTv, "FireTv"},
    {TarvoManager::DeviceType::AppleTv, "AppleTv"},
    {TarvoManager::DeviceType::Mobile, "Mobile"},
    {TarvoManager::DeviceType::Windows, "Windows"},
    {TarvoManager::DeviceType::MacOS, "MacOS"},
}};

constexpr float kFrameRateSmoothing = 0.05f;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, std::string_view fragment) { return text.find(fragment) != std::string::npos; }

}  // namespace

std::string_view Name(TarvoManager::DeviceType type) {
    for (const auto& [value, name] : kDeviceTypeNames)
        if (value == type) return name;
    return "Mobile";
}

std::optional<TarvoManager::DeviceType> TarvoManager::DeviceTypeFromName(std::string_view name) {
    for (const auto& [value, text] : kDeviceTypeNames)
        if (text == name) return value;
    return std::nullopt;
}

// ---- instance and creation ----------------------------------------------------------------

TarvoManager* TarvoManager::Instance() {
    if (instance_) return instance_.Get();
    if (!engine::World::CurrentOrNull()) return nullptr;
    // One placed in a loaded scene whose creation step has not run yet starts now.
    if (auto* placed = engine::FindObjectOfType<TarvoManager>(); placed && !placed->gameObject()->IsDestroying())
        placed->CreationStep();
    if (!instance_) {
        auto* root = engine::Resources::Instantiate("TarvoManager");
        // Inside a scene build the new object wakes only when that build ends; the caller
        // needs the manager now.
        if (auto* created = root ? root->GetComponentInChildren<TarvoManager>(true) : nullptr; created && !instance_)
            created->CreationStep();
    }
    return instance_.Get();
}

void TarvoManager::Awake() { CreationStep(); }

void TarvoManager::CreationStep() {
    if (instance_ && instance_.Get() != this) {
        engine::GameObject::Destroy(gameObject());
        return;
    }
    if (instance_.Get() == this) return;
    instance_.Reset(this);
    engine::GameObject::DontDestroyOnLoad(gameObject());
    StartUp();
}

void TarvoManager::StartUp() {
    SetCanvasScaler();
    mainThread_.store(std::this_thread::get_id());
    Core::PlayerInfo::UpdateData();
    deviceType_ = DetectDeviceType();
    deviceModelName_ = Lower(engine::SystemInfo::deviceName());
    MoveCoreConfigToFront();
    RegisterWithInspector();
    InitModules();
    if (Core::PlayerInfo::LaunchCount() == 1) Core::Modules::Analytics_Core::FirstLaunch();
    Core::Modules::Analytics_Core::GameSessionTime(true);
    auto* config = CoreConfig::Instance();
    StartRoutine(Core::Utils::InternetConnectivity::CheckInternetConnection(
        *this, config ? config->ConnectivityProbeUrl : std::string(CoreConfig::kDefaultConnectivityProbeUrl)));
}

void TarvoManager::MoveCoreConfigToFront() {
    Module* config = CoreConfig::Instance();
    if (!config) config = GetModule<CoreConfig>();
    if (!config) return;
    const auto listed = std::find_if(modules.begin(), modules.end(),
                                     [config](const engine::Ref<Module>& entry) { return entry.Get() == config; });
    if (listed != modules.end()) modules.erase(listed);
    modules.insert(modules.begin(), engine::Ref<Module>(config));
}

void TarvoManager::InitModules() {
    // A copy: a module's Init may edit the list through the editing aids.
    const auto startOrder = modules;
    for (const auto& entry : startOrder) {
        Module* module = entry.Get();
        if (!module) continue;
        engine::Debug::Log("Initializing module safely : " + module->name);
        try {
            module->Init(*this);
        } catch (const std::exception& error) {
            engine::Debug::LogError("Exception in module");
            engine::Debug::LogException(error);
        } catch (...) {
            engine::Debug::LogError("Exception in module");
            engine::Debug::LogException("unknown exception");
        }
    }
}

void TarvoManager::RegisterWithInspector() {
    engine::Inspector::Register(*this, "TarvoManager")
        .Field("deviceType", [] { return std::string(Name(deviceType())); })
        .Field("DeviceModelName", &deviceModelName_)
        .Field("CurrentSceneLocation", [] { return currentSceneLocation_.value_or("(none)"); })
        .Field("FPS", [] { return std::to_string(FPS()); })
        .Field("IsTV", [] { return std::string(IsTV() ? "true" : "false"); })
        .Field("InstalledApps",
               [this] {
                   std::string listed;
                   for (const auto& app : GetInstalledApps()) listed += (listed.empty() ? "" : ", ") + app;
                   return listed;
               })
        .OperationString("RegisterSceneLocation", [](const std::string& location) { RegisterSceneLocation(location); })
        .Operation("OpenPrivacyPolicy", [] { OpenPrivacyPolicy(); })
        .Operation("OpenTermsOfService", [] { OpenTermsOfService(); });
    engine::Inspector::Register(*this, "InternetConnectivity").Field("IsConnected", [] {
        return std::string(Core::Utils::InternetConnectivity::IsConnected() ? "true" : "false");
    });
    engine::Inspector::Register(*this, "PlayerInfo").Field("LaunchCount", [] {
        return std::to_string(Core::PlayerInfo::LaunchCount());
    });
    RegisterModuleSlotsWithInspector(*this);
    RegisterSdkInspection(*this);
    Core::Natives::Android::AndroidBridge::RegisterWithInspector(*this);
}

TarvoManager::DeviceType TarvoManager::DetectDeviceType() {
    if (engine::Application::isEditor()) {
        if (auto* config = CoreConfig::Instance(); config && config->emulateDevice) return config->EmulateDeviceType;
    }
    const std::string model = Lower(engine::SystemInfo::deviceModel());
    if (Contains(model, "aft") || Contains(model, "aeohy")) return DeviceType::FireTv;
    if (Contains(model, "mac")) return DeviceType::MacOS;
    if (Contains(model, "microsoft")) return DeviceType::Windows;
    return DeviceType::Mobile;
}

bool TarvoManager::IsAmazonDevice() { return deviceModelName_.rfind("amazon", 0) == 0; }

// ---- per frame ----------------------------------------------------------------------------

void TarvoManager::Update() {
    DrainMainThreadQueue();
    UpdateFrameRate();
}

void TarvoManager::DrainMainThreadQueue() {
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard lock(mainThreadRunnablesLock_);
            if (mainThreadRunnables_.empty()) return;
            action = std::move(mainThreadRunnables_.front());
            mainThreadRunnables_.pop_front();
        }
        // Run outside the lock so an action may post more actions; a failing one leaves the
        // rest for the next frame.
        if (!engine::Guarded(action)) return;
    }
}

void TarvoManager::UpdateFrameRate() {
    const float instant = 1.0f / engine::Time::unscaledDeltaTime();
    if (std::isnan(currentFPS_))
        currentFPS_ = instant;
    else
        currentFPS_ = currentFPS_ + (instant - currentFPS_) * kFrameRateSmoothing;
}

std::int32_t TarvoManager::FPS() {
    const float fps = currentFPS_;
    if (std::isnan(fps)) return 0;
    // Beyond the 32-bit range (infinity included) reads as the most negative value, as a
    // hardware truncation would give.
    if (!(fps > -2147483904.0f && fps < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(fps);
}

void TarvoManager::RunOnMainThread(std::function<void()> action) {
    if (!action) return;
    if (std::this_thread::get_id() == mainThread_.load()) {
        action();
        return;
    }
    std::lock_guard lock(mainThreadRunnablesLock_);
    mainThreadRunnables_.push_back(std::move(action));
}

// ---- scene location -----------------------------------------------------------------------

void TarvoManager::RegisterSceneLocation(const std::string& location) {
    engine::Debug::Log("Registering scene location : " + location);
    currentSceneLocation_ = location;
    VastAds_Core::RegisterSceneLocation(location);
    Core::Modules::CrossPromotions_Core::RegisterSceneLocation(location);
    Core::Modules::Ads_Core::RegisterSceneLocation(location);
}

// ---- links and the QR panel ---------------------------------------------------------------

void TarvoManager::OpenPrivacyPolicy() { OpenLinkOrQr(true); }
void TarvoManager::OpenTermsOfService() { OpenLinkOrQr(false); }

void TarvoManager::OpenLinkOrQr(bool privacyPolicy) {
    if (IsTV()) {
        if (auto* manager = Instance()) manager->StartRoutine(manager->OpenQr());
        return;
    }
    auto* config = CoreConfig::Instance();
    if (!config) {
        engine::Debug::LogError(std::string("No CoreConfig is loaded, so there is no ") +
                                (privacyPolicy ? "privacy policy" : "terms of service") + " link to open");
        return;
    }
    engine::Application::OpenURL(privacyPolicy ? config->PrivacyPolicyUrl : config->TermsOfServiceUrl);
}

engine::Routine TarvoManager::OpenQr() {
    engine::Ref<engine::GameObject> panel(engine::Resources::Instantiate("QRPanel", gameObject()));
    if (!panel) co_return;
    engine::Ref<engine::Button> button(panel->GetComponentInChildren<engine::Button>());
    if (!button) {
        // A panel nobody can close would trap a remote control's focus.
        engine::Debug::LogError("The QRPanel template has no button to close it");
        engine::GameObject::Destroy(panel.Get());
        co_return;
    }
    auto* events = engine::EventSystem::current();
    engine::Ref<engine::GameObject> previous(events ? events->currentSelectedGameObject() : nullptr);
    button->Select();
    button->onClick.Subscribe([panel, previous] {
        if (auto* open = panel.Get()) {
            open->SetActive(false);
            engine::GameObject::Destroy(open);
        }
        Core::Utils::MiscMethods::SelectActiveButton(previous.Get());
    });
    while (button && button->isActiveAndEnabled()) {
        button->Select();
        co_yield nullptr;
        co_yield nullptr;
    }
}

// ---- device services and editing aids ------------------------------------------------------

std::vector<std::string> TarvoManager::GetInstalledApps() const {
    std::vector<std::string> apps;
    if (engine::Application::isEditor()) {
        if (auto* config = CoreConfig::Instance())
            apps.insert(apps.end(), config->simulatedInstalledApps.begin(), config->simulatedInstalledApps.end());
    } else if (engine::Application::platform() == engine::RuntimePlatform::Android) {
        if (const auto installed = Core::Natives::Android::AndroidBridge::GetListOfInstalledApps())
            apps.insert(apps.end(), installed->begin(), installed->end());
    }
    apps.push_back(engine::Application::identifier());
    return apps;
}

void TarvoManager::SetCanvasScaler() {
    if (auto* scaler = gameObject()->GetComponent<engine::CanvasScaler>())
        scaler->matchWidthOrHeight = engine::Screen::width() > engine::Screen::height() ? 1.0f : 0.0f;
}

void TarvoManager::AddModule(Module* module) {
    if (!engine::Application::isEditor() || !module) return;
    const bool listed = std::any_of(modules.begin(), modules.end(),
                                    [module](const engine::Ref<Module>& entry) { return entry.Get() == module; });
    if (!listed) modules.emplace_back(module);
}

void TarvoManager::RemoveEmptyModules() {
    std::vector<engine::Ref<Module>> kept;
    for (const auto& entry : modules)
        if (entry) kept.push_back(entry);
    modules = std::move(kept);
}

// ---- quit ---------------------------------------------------------------------------------

void TarvoManager::OnApplicationQuit() {
    if (instance_.Get() != this) return;
    engine::PlayerPrefs::Save();
    Core::Modules::Analytics_Core::GameSessionTime(false);
}

}  // namespace Tarvo
