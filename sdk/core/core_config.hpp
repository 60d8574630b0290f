// The SDK's core configuration module, started before every other module: the store
// platform of the build, the links the SDK opens, store identifiers, the frame-rate target
// and settings used only inside the editor.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo {

class CoreConfig final : public Core::Modules::Module {
public:
    // Value names are also sent as text to the backend.
    enum class Platform : std::int32_t {
        Google_PlayStore = 0,
        Amazon_AppStore = 1,
        Apple_AppStore = 2,
        Distribution_Portal = 3
    };
    friend std::string_view Name(Platform platform);
    static std::optional<Platform> PlatformFromName(std::string_view name);

    std::string_view TypeName() const override { return "CoreConfig"; }

    using StoreUrlHook =
        std::function<std::string(const CoreConfig&, const std::string& asin, const std::string& appleId)>;

    // Editor hooks: the store link inside the editor, and the "Check Integration" command.
    static const StoreUrlHook& OnGetStoreUrl();
    static void SetOnGetStoreUrl(StoreUrlHook hook);
    static const std::function<void()>& OnCheckIntegration();
    static void SetOnCheckIntegration(std::function<void()> hook);

    // The loaded asset, or none.
    static CoreConfig* Instance();

    std::int32_t targetFrameRate = 60;
    Platform platform = Platform::Google_PlayStore;
    bool emulateDevice = false;
    TarvoManager::DeviceType EmulateDeviceType = TarvoManager::DeviceType::FireTv;
    std::string AmazonStoreASIN;
    std::string AppleStoreAppId;
    // Sent as a bearer token by the configuration fetch; per application, never shipped in
    // the authored asset.
    std::string APIToken;
    std::string PrivacyPolicyUrl = "https://www.tarvogames.com/privacy-policy";
    std::string TermsOfServiceUrl = "https://www.tarvogames.com/terms-of-service";
    std::string FacebookUrl = "https://www.facebook.com/tarvogames";
    std::string InstagramUrl = "https://www.instagram.com/tarvogames";
    std::string YouTubeUrl = "https://www.youtube.com/@tarvogames";
    std::string TwitterUrl = "https://twitter.com";
    std::vector<std::string> simulatedInstalledApps;
    bool IsReleaseMode = true;
    // The connectivity probe's target: the root page of a public HTTPS site.
    static constexpr std::string_view kDefaultConnectivityProbeUrl = "https://www.wikipedia.org/";
    std::string ConnectivityProbeUrl{kDefaultConnectivityProbeUrl};
    // A PEM file of certificate authorities trusted beside the system's (a relative path is
    // under the assets); empty for none.
    std::string ExtraCertificateAuthorities;

protected:
    void Deserialize(const nlohmann::json& fields) override;
    // Publishes the asset and applies the frame-rate target before any module starts.
    void OnLoad() override;

private:
    struct ConfigState;
    static ConfigState& State();
};

}  // namespace Tarvo
