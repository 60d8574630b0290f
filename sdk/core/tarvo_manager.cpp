#include "sdk/core/tarvo_manager.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "engine/assets/resources.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/system_info.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/module_slots_inspector.hpp"
#include "sdk/core/player_info.hpp"
#include "sdk/core/sdk_debug.hpp"
#include "sdk/data/internet_connectivity.hpp"
#include "sdk/data/storage.hpp"
#include "sdk/natives/android_bridge.hpp"
#include "sdk/utils/app_installs_repo.hpp"
#include "sdk/natives/dialog_box.hpp"
#include "sdk/natives/web_views_inspector.hpp"
#include "sdk/ui/dialogbox.hpp"
#include "sdk/utils/misc_methods.hpp"

namespace Tarvo {
namespace {

using Core::Modules::Module;

// Read in both directions, by Name() and DeviceTypeFromName(), so a new device type needs its row
// here and a larger array size. Without a row, Name() would report it as "Mobile".
constexpr std::array<std::pair<TarvoManager::DeviceType, std::string_view>, 5> kDeviceTypeNames{{
    {TarvoManager::DeviceType::FireTv, "FireTv"},
    {TarvoManager::DeviceType::AppleTv, "AppleTv"},
    {TarvoManager::DeviceType::Mobile, "Mobile"},
    {TarvoManager::DeviceType::Windows, "Windows"},
    {TarvoManager::DeviceType::MacOS, "MacOS"},
}};

// Share of the gap to the newest frame's rate that is closed each frame. Starting from 0 at a
// steady 60 frames per second, the value reads 3, then 5.85, and creeps up from there.
constexpr float kFrameRateSmoothing = 0.05f;

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, std::string_view fragment) { return text.find(fragment) != std::string::npos; }

}  // namespace

struct TarvoManager::ManagerState {
    ManagerState() { Core::Utils::MiscMethods::SetTvDeviceQuery(&TarvoManager::IsTV); }
    engine::Ref<TarvoManager> instance;
    DeviceType deviceType = DeviceType::FireTv;
    std::string deviceModelName;
    std::optional<std::string> currentSceneLocation;
    float currentFPS = 0;
    bool toldOfMissingTemplate = false;
    std::array<std::function<void(const std::string&)>, static_cast<std::size_t>(LocationReceiver::Ads) + 1>
        locationReceivers;
    engine::Event<bool> started;
    engine::Event<> quitting;
    // Read on the main thread only: another thread may post while the application shuts down.
    std::thread::id mainThread;
};

TarvoManager::ManagerState& TarvoManager::State() { return engine::AppState<ManagerState>(); }

std::string_view Name(TarvoManager::DeviceType type) {
    for (const auto& [value, name] : kDeviceTypeNames)
        if (value == type) return name;
    return "Mobile";
}

// Matches the exact spelling, case included: "FireTv" is found, "firetv" gives none.
std::optional<TarvoManager::DeviceType> TarvoManager::DeviceTypeFromName(std::string_view name) {
    for (const auto& [value, text] : kDeviceTypeNames)
        if (text == name) return value;
    return std::nullopt;
}

// ---- instance and creation ----------------------------------------------------------------

TarvoManager* TarvoManager::Instance() {
    // No world: no application either, or one shutting down.
    if (!engine::World::CurrentOrNull()) return nullptr;
    auto& published = State().instance;
    if (published) return published.Get();
    // One placed in a loaded scene whose creation step has not run yet starts now.
    if (auto* placed = engine::FindObjectOfType<TarvoManager>(); placed && !placed->gameObject()->IsDestroying())
        placed->CreationStep();
    if (!published) {
        auto* root = engine::Resources::Instantiate("TarvoManager");
        // The usual first mistake of an integrator: say once what was forgotten.
        if (!root && !std::exchange(State().toldOfMissingTemplate, true))
            engine::Debug::LogError(
                "TarvoManager >> No \"TarvoManager\" template: call Tarvo::RegisterSdkContent() after creating the "
                "application and before the first scene; every SDK entry point answers neutrally until then");
        // Inside a scene build the new object wakes only when that build ends; the caller
        // needs the manager now.
        if (auto* created = root ? root->GetComponentInChildren<TarvoManager>(true) : nullptr; created && !published)
            created->CreationStep();
    }
    return published.Get();
}

void TarvoManager::Awake() {
    Core::Utils::AppInstallsRepo::SetInstalledAppsSource([] {
        auto* manager = Instance();
        return manager ? manager->GetInstalledApps() : std::vector<std::string>{};
    });
    CreationStep();
}

// Safe to reach twice for the same object: Instance() may run it early and the engine's Awake()
// then calls it again. Whichever manager gets here first is published, and a later one destroys
// its whole game object without starting any module.
void TarvoManager::CreationStep() {
    auto& published = State().instance;
    if (published && published.Get() != this) {
        engine::GameObject::Destroy(gameObject());
        return;
    }
    if (published.Get() == this) return;
    // Published before StartUp(), so a module that calls Instance() from its Init gets this
    // manager back and does not set off the creation of another.
    published.Reset(this);
    engine::GameObject::DontDestroyOnLoad(gameObject());
    StartUp();
}

void TarvoManager::StartUp() {
    auto& state = State();
    SetCanvasScaler();
    state.mainThread = std::this_thread::get_id();
    Core::PlayerInfo::UpdateData();
    state.deviceType = DetectDeviceType();
    state.deviceModelName = Lower(engine::SystemInfo::deviceName());
    MoveCoreConfigToFront();
    RegisterWithInspector();
    InitModules();
    state.started.Raise(Core::PlayerInfo::LaunchCount() == 1);
    auto* config = CoreConfig::Instance();
    StartRoutine(Core::Utils::InternetConnectivity::CheckInternetConnection(
        *this, config ? config->ConnectivityProbeUrl : std::string()));
}

// Makes the configuration the first module to initialise, so the others can rely on it. With
// modules A, config, B the list becomes config, A, B; a loaded configuration that is not listed is
// added at the front. With no configuration at all the list stays as it is.
void TarvoManager::MoveCoreConfigToFront() {
    Module* config = CoreConfig::Instance();
    if (!config) config = GetModule<CoreConfig>();
    if (!config) return;
    // Removes the old entry before inserting the new one, so the configuration is not initialised
    // twice.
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
        engine::Guarded([&] { module->Init(*this); }, "Exception in module");
    }
}

void TarvoManager::RegisterWithInspector() {
    engine::Inspector::Register(*this, "TarvoManager")
        .Field("deviceType", "The device type (Phone, TV, Desktop, ...)",
               [] { return std::string(Name(deviceType())); })
        .Field("DeviceModelName", "The device's model name", &State().deviceModelName)
        .Field("CurrentSceneLocation", "The scene location registered last",
               [] { return CurrentSceneLocation().value_or("(none)"); })
        .Field("FPS", "The frame rate the SDK measures", [] { return std::to_string(FPS()); })
        .Field("IsTV", "Whether the device is a TV", [] { return std::string(IsTV() ? "true" : "false"); })
        .Field("InstalledApps", "The installed apps the SDK sees",
               [this] {
                   std::string listed;
                   for (const auto& app : GetInstalledApps()) listed += (listed.empty() ? "" : ", ") + app;
                   return listed;
               })
        .OperationString("RegisterSceneLocation", "Registers the scene location NAME (adverts placed per location)",
                         [](const std::string& location) { RegisterSceneLocation(location); })
        .Operation("OpenPrivacyPolicy", "Opens the privacy policy (a QR panel on TVs)", [] { OpenPrivacyPolicy(); })
        .Operation("OpenTermsOfService", "Opens the terms of service (a QR panel on TVs)",
                   [] { OpenTermsOfService(); });
    engine::Inspector::Register(*this, "InternetConnectivity")
        .Field("IsConnected", "Whether the last connectivity probe reached the internet",
               [] { return std::string(Core::Utils::InternetConnectivity::IsConnected() ? "true" : "false"); });
    engine::Inspector::Register(*this, "PlayerInfo").Field("LaunchCount", "How often the game has started", [] {
        return std::to_string(Core::PlayerInfo::LaunchCount());
    });
    RegisterModuleSlotsWithInspector(*this);
    RegisterSdkInspection(*this);
    Core::Natives::Android::AndroidBridge::RegisterWithInspector(*this);
    Core::DataManagement::Storage::RegisterWithInspector(*this);
    Core::Utils::AppInstallsRepo::RegisterWithInspector(*this);
    Core::Natives::Android::DialogBox::RegisterWithInspector(*this);
    Core::UI::Dialogbox::AttachHost(*this);
    WebView::RegisterWebViewsWithInspector(*this);
}

// Inside the editor an emulated device from the configuration wins over the real model. Otherwise
// the lower-cased model text is searched for known fragments and the first match decides:
// "MacBookPro" becomes "macbookpro", contains "mac" and gives MacOS. A model that matches nothing
// counts as Mobile.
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

TarvoManager::DeviceType TarvoManager::deviceType() { return State().deviceType; }
const std::string& TarvoManager::DeviceModelName() { return State().deviceModelName; }
const std::optional<std::string>& TarvoManager::CurrentSceneLocation() { return State().currentSceneLocation; }
float TarvoManager::currentFPS() { return State().currentFPS; }

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
// The stored name is already lower-cased, so "Amazon Fire" passes; before StartUp() the name is
// empty and the answer is false.
bool TarvoManager::IsAmazonDevice() { return DeviceModelName().rfind("amazon", 0) == 0; }

// ---- per frame ----------------------------------------------------------------------------

void TarvoManager::Update() { UpdateFrameRate(); }

void TarvoManager::UpdateFrameRate() {
    // A frame time of zero gives infinity here, since this is a floating-point division.
    const float instant = 1.0f / engine::Time::unscaledDeltaTime();
    float& fps = State().currentFPS;
    // Lets the average recover. After an infinite value, the next ordinary frame computes infinity
    // minus infinity, which is not a number; the frame after that lands here and restarts from its
    // own rate. Without this test the value would stay not-a-number for good.
    if (std::isnan(fps))
        fps = instant;
    else
        fps = fps + (instant - fps) * kFrameRateSmoothing;
}

std::int32_t TarvoManager::FPS() {
    const float fps = currentFPS();
    // Tested first because every comparison with not-a-number is false, so it would otherwise fall
    // into the out-of-range case below.
    if (std::isnan(fps)) return 0;
    // Beyond the 32-bit range (infinity included) reads as the most negative value, as a
    // hardware truncation would give.
    if (!(fps > -2147483904.0f && fps < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    // The cast is defined only for values that fit, which the range test above ensures; 59.9
    // becomes 59.
    return static_cast<std::int32_t>(fps);
}

void TarvoManager::RunOnMainThread(std::function<void()> action) {
    if (!action) return;
    // Until start-up has run, even the main thread queues: early actions wait for a frame.
    if (engine::MainThread::IsCurrent() && State().mainThread == std::this_thread::get_id()) {
        action();
        return;
    }
    engine::MainThread::Post(std::move(action));
}

// ---- scene location -----------------------------------------------------------------------

void TarvoManager::RegisterSceneLocation(const std::string& location) {
    engine::Debug::Log("Registering scene location : " + location);
    auto& state = State();
    // Stored before the receivers are called, so one that reads CurrentSceneLocation() already
    // sees the new location. It is kept even when no receiver is set.
    state.currentSceneLocation = location;
    // A copy: a receiver may replace the receivers.
    const auto receivers = state.locationReceivers;
    for (const auto& receive : receivers)
        if (receive) receive(location);
}

void TarvoManager::SetLocationReceiver(LocationReceiver kind, std::function<void(const std::string&)> receive) {
    // Replaces the earlier receiver of this kind; an empty function switches the kind off, as
    // RegisterSceneLocation() skips empty slots.
    State().locationReceivers[static_cast<std::size_t>(kind)] = std::move(receive);
}

engine::Event<bool>& TarvoManager::started() { return State().started; }
engine::Event<>& TarvoManager::quitting() { return State().quitting; }

// ---- links and the QR panel ---------------------------------------------------------------

void TarvoManager::OpenPrivacyPolicy() { OpenLinkOrQr(true); }
void TarvoManager::OpenTermsOfService() { OpenLinkOrQr(false); }

void TarvoManager::OpenLinkOrQr(bool privacyPolicy) {
    // The TV branch does not look at the flag: both links lead to the same QR panel. The routine
    // needs a manager to run on, so without one nothing opens.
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

// Shows the panel and holds the focus on its button until the panel closes. Objects are held
// through Ref because they may be destroyed while the routine is suspended or before the button is
// clicked.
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
    // Remembers what had the focus so that closing the panel can hand it back; stays empty when
    // there is no event system.
    engine::Ref<engine::GameObject> previous(events ? events->currentSelectedGameObject() : nullptr);
    button->Select();
    button->onClick.Subscribe([panel, previous] {
        if (auto* open = panel.Get()) {
            // Hiding the panel makes its button inactive, which ends the loop below. Otherwise the
            // loop could select the button again after the focus has been handed back.
            open->SetActive(false);
            engine::GameObject::Destroy(open);
        }
        Core::Utils::MiscMethods::SelectActiveButton(previous.Get());
    });
    // Selects the button again on every pass, in case something else took the focus, and ends when
    // the button is gone or inactive.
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
    // Does nothing when the object has no scaler. A 1920 by 1080 screen gives 1; a square one
    // counts as not landscape and gives 0.
    if (auto* scaler = gameObject()->GetComponent<engine::CanvasScaler>())
        scaler->matchWidthOrHeight = engine::Screen::width() > engine::Screen::height() ? 1.0f : 0.0f;
}

// Appends a module unless the same object is already listed. It does not initialise the module;
// InitModules() does that for the modules listed when it starts.
void TarvoManager::AddModule(Module* module) {
    if (!engine::Application::isEditor() || !module) return;
    const bool listed = std::any_of(modules.begin(), modules.end(),
                                    [module](const engine::Ref<Module>& entry) { return entry.Get() == module; });
    if (!listed) modules.emplace_back(module);
}

// Rebuilds the list from the entries that still refer to a module and keeps their order, which is
// also the start order.
void TarvoManager::RemoveEmptyModules() {
    std::vector<engine::Ref<Module>> kept;
    for (const auto& entry : modules)
        if (entry) kept.push_back(entry);
    modules = std::move(kept);
}

// ---- quit ---------------------------------------------------------------------------------

void TarvoManager::OnApplicationQuit() {
    // A duplicate manager awaiting destruction may get this call too; only the published one may
    // save and raise the event, so listeners hear it once.
    if (State().instance.Get() != this) return;
    // Saved before the event, so a throwing listener cannot prevent it. Preferences that a
    // listener changes come after this save.
    engine::PlayerPrefs::Save();
    State().quitting.Raise();
}

}  // namespace Tarvo
