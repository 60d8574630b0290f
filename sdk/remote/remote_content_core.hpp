// The remote-content module slot: content (scenes and assets) delivered after installation
// and downloaded by key through a concrete provider. Without a loaded provider the
// entry points answer neutrally and downloads end at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class RemoteContent_Core : public Module {
public:
    bool enableRemoteContent = true;
    // Listeners receive the provider's progress, 0 to 1 by convention.
    engine::Event<float> OnDownloadProgress;
    // The identifier of the content build.
    std::string BuildVersion;
    // Scenes built into the application, by name or by scene file path.
    std::vector<std::string> InBuiltScenes;

    // The loaded provider, set when its asset loads.
    static RemoteContent_Core* Instance();

    static bool IsEnabled();
    // True once the provider has reported itself ready.
    static bool IsInitialized();
    // The first 8 characters of the build version; none without a provider or a version.
    static std::optional<std::string> GetBuildVersion();
    // Whether an entry of InBuiltScenes is `scene` or a scene file path ending in it, so a
    // part of a name matches too ("Menu" matches ".../MainMenu.scene").
    static bool IsInBuiltScene(const std::string& scene);
    // Ends when the provider's download of `keys` ends; at once without a provider.
    static engine::Routine DownloadContentAsync(std::vector<std::string> keys);

protected:
    void Deserialize(const nlohmann::json& fields) override;
    void OnLoad() override;

    // For providers.
    static void SetInitialized(bool initialized);
    void UpdateDownloadProgress(float progress);
    virtual engine::Routine DownloadContent(std::vector<std::string> keys) = 0;
};

}  // namespace Tarvo::Core::Modules
