// The SDK's single persistent root object: it owns the ordered module list and starts the
// modules, records the launch, detects the device type, runs actions posted for the main
// thread, keeps a smoothed frame rate and the current scene location, and is the root
// canvas of the SDK's own overlay screens.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo {

class TarvoManager final : public engine::Behaviour {
    ENGINE_COMPONENT("TarvoManager")
public:
    // Values below 2 are TV devices.
    enum class DeviceType : std::int32_t { FireTv = 0, AppleTv = 1, Mobile = 2, Windows = 3, MacOS = 4 };
    friend std::string_view Name(DeviceType type);
    static std::optional<DeviceType> DeviceTypeFromName(std::string_view name);

    // The registered manager; finds one in the loaded scenes or creates it from the
    // "TarvoManager" template when there is none. None when the template is missing.
    static TarvoManager* Instance();

    static DeviceType deviceType();
    // The platform's device name, lower-cased.
    static const std::string& DeviceModelName();
    // None until the first registration.
    static const std::optional<std::string>& CurrentSceneLocation();
    // The smoothed frame rate truncated toward zero: infinity (or beyond the 32-bit range)
    // reads as the most negative 32-bit integer, not-a-number as 0.
    static std::int32_t FPS();
    static float currentFPS();

    static bool IsTV() { return static_cast<std::int32_t>(deviceType()) < 2; }
    static bool IsFireTV() { return deviceType() == DeviceType::FireTv; }
    static bool IsAppleTV() { return deviceType() == DeviceType::AppleTv; }
    static bool IsMobile() { return deviceType() == DeviceType::Mobile; }
    static bool IsWindows() { return deviceType() == DeviceType::Windows; }
    static bool IsMacOS() { return deviceType() == DeviceType::MacOS; }
    // Whether the device *name* begins with "amazon".
    static bool IsAmazonDevice();

    // Keeps the location and passes it to the video-ads, cross-promotion and ads modules.
    static void RegisterSceneLocation(const std::string& location);
    // Module kinds outside the core hand the manager their class-wide receivers when their
    // state is made; locations reach them in this order, whichever was made first.
    enum class LocationReceiver { VideoAds, CrossPromotions, Ads };
    static void SetLocationReceiver(LocationReceiver kind, std::function<void(const std::string&)> receive);
    // Raised once start-up has initialised the modules (with whether this is the first
    // launch), and on the quit path.
    static engine::Event<bool>& started();
    static engine::Event<>& quitting();
    // RegisterSceneLocation with the enum value's name, from the `Name(value)` function
    // declared beside the enum.
    template <class Enum>
    requires std::is_enum_v<Enum>
    static void SetSceneLocation(Enum location) { RegisterSceneLocation(std::string(Name(location))); }

    // Once the manager has started, on the main thread the action runs before this returns;
    // otherwise it goes to the engine's main-thread queue (`engine::MainThread::Post`) and
    // runs at the next frame, in posting order, with or without a manager. Safe from any
    // thread at any time: with no application running it is dropped.
    static void RunOnMainThread(std::function<void()> action);

    // Open the configured link in the browser, or show the QR panel on TV devices.
    static void OpenPrivacyPolicy();
    static void OpenTermsOfService();

    // The first listed module that is a T (or derives from it); none if no entry matches.
    template <class T>
    T* GetModule() const {
        for (const auto& module : modules)
            if (auto* typed = dynamic_cast<T*>(module.Get())) return typed;
        return nullptr;
    }
    // Package identifiers of the installed applications, then this application's own.
    std::vector<std::string> GetInstalledApps() const;
    // Matches the height on a landscape screen, the width otherwise.
    void SetCanvasScaler();
    // Editing aids. AddModule works only inside the editor.
    void AddModule(Core::Modules::Module* module);
    void RemoveEmptyModules();

    // Authored on the template; entries may be empty (assets that failed to load).
    std::vector<engine::Ref<Core::Modules::Module>> modules;

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;

private:
    void CreationStep();
    void StartUp();
    void MoveCoreConfigToFront();
    void InitModules();
    void RegisterWithInspector();
    void UpdateFrameRate();
    engine::Routine OpenQr();
    static DeviceType DetectDeviceType();
    static void OpenLinkOrQr(bool privacyPolicy);

    struct ManagerState;
    static ManagerState& State();
};

}  // namespace Tarvo
