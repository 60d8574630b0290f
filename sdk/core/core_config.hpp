// The SDK's core configuration module, started before every other module: the store
// platform of the build, the links the SDK opens, store identifiers, the frame-rate target
// and settings used only inside the editor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async.hpp"
#include "engine/core/object.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/core/module.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo {

// Shared constant strings of the SDK.
struct Constants {
    static constexpr std::string_view KV_metadata = "metadata";
    static constexpr std::string_view KV_metadataVersion = "metadata_version";
    static constexpr std::string_view MD_Promotions = "promotions";
    static constexpr std::string_view MD_ThumbVideo = "thumb_video";
    // The preference key of the ad manager's last advertising configuration.
    static constexpr std::string_view adConfigMetadata = "ad_config";
};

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
    // "gp", "amazon", "apple", else "unknown": the platform in editor-configuration paths.
    static std::string_view PlatformCode(Platform platform);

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
    // The loaded asset's platform name; "" and one error line when none is loaded.
    static std::string InstancePlatformName();
    // The backend base address of the loaded asset: "" when none is configured, and "" with
    // one error line when no asset is loaded.
    static std::string InstanceBackendUrl();

    // For this run, before the asset loads: the backend base address and a PEM file of
    // certificate authorities to trust beside the system's, in place of the asset's. The
    // connectivity probe then asks that backend's "/health", unless UseConnectivityProbe
    // names another target.
    static void UseBackend(std::string baseUrl, std::filesystem::path certificateAuthorities);
    // For this run, before the asset loads: the connectivity probe's target.
    static void UseConnectivityProbe(std::string url);

    // What Init starts on the backend (the pre-configuration request), handed in by
    // RegisterSdkContent; with none, Init starts no request.
    static void SetBackendStartUp(std::function<void()> start);

    void Init(TarvoManager& manager) override;

    // This application's page in the build's store; none for the distribution portal, and
    // none (with an error line) when the identifier the link needs is empty.
    std::optional<std::string> GetStoreURL() const;
    // The maker's developer page in the Apple App Store on that platform, else its games page.
    std::string GetDeveloperPageURL() const;
    // Inside the editor: runs the integration-check hook when one is set.
    void CheckIntegration() const;
    // Fetches this application's configuration record from the backend with the API token
    // and logs its type name. A failure is one error line; the result then fails too.
    engine::AsyncResult<void> FetchTarvoConfig() const;

    std::int32_t targetFrameRate = 60;
    Platform platform = Platform::Google_PlayStore;
    bool emulateDevice = false;
    TarvoManager::DeviceType EmulateDeviceType = TarvoManager::DeviceType::FireTv;
    std::string AmazonStoreASIN;
    std::string AppleStoreAppId;
    // Sent as a bearer token by the configuration fetch; per application, never shipped in
    // the authored asset. When the asset has none it is read from this environment variable.
    static constexpr const char* kApiTokenVariable = "TARVO_API_TOKEN";
    std::string APIToken;
    std::string PrivacyPolicyUrl = "https://www.tarvogames.com/privacy-policy";
    std::string TermsOfServiceUrl = "https://www.tarvogames.com/terms-of-service";
    std::string FacebookUrl = "https://www.facebook.com/tarvogames";
    std::string InstagramUrl = "https://www.instagram.com/tarvogames";
    std::string YouTubeUrl = "https://www.youtube.com/@tarvogames";
    std::string TwitterUrl = "https://twitter.com";
    // Addresses the store links are built from.
    std::string DeveloperPageUrl = "https://www.tarvogames.com/games";
    std::string AppleDeveloperPageUrl = "https://apps.apple.com/developer/tarvo-games/id1000000000";
    std::string AppleStoreHost = "apps.apple.com";
    std::string GooglePlayHost = "play.google.com";
    // The base address of the backend's pre-configuration, editor-configuration and
    // analytics endpoints; empty: no backend is configured and nothing is asked of one.
    std::string BackendUrl;
    // The longest any request of the game may take, from sending to the last byte, unless it
    // sets its own (downloads are bounded by their stall limit only).
    double RequestTimeoutSeconds = engine::WebRequests::kDefaultTimeoutSeconds;
    std::vector<std::string> simulatedInstalledApps;
    bool IsReleaseMode = true;
    // The connectivity probe's target (a studio's release names a highly available page);
    // empty: no probe is sent and the device counts as offline.
    std::string ConnectivityProbeUrl;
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
