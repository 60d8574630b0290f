#include "sdk/remote/remote_content_core.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/app_state.hpp"
#include "engine/core/scene_file.hpp"
#include "sdk/core/module_slot.hpp"

namespace Tarvo::Core::Modules {
namespace {

constexpr std::size_t kBuildVersionLength = 8;

struct RemoteContentState {
    engine::Ref<RemoteContent_Core> instance;
    bool initialized = false;
};

RemoteContentState& State() { return engine::AppState<RemoteContentState>(); }

// Counted in characters, so a multi-byte character is never cut in half.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // The lead byte is taken first, then its UTF-8 continuation bytes (10xxxxxx). With a count
        // of 1, a two-byte character moves end to 2.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

RemoteContent_Core* RemoteContent_Core::Instance() { return ModuleSlot<RemoteContent_Core, RemoteContentState>::Get(); }

void RemoteContent_Core::OnLoad() { ModuleSlot<RemoteContent_Core, RemoteContentState>::Set(this); }

void RemoteContent_Core::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    enableRemoteContent = fields.value("enableRemoteContent", enableRemoteContent);
    BuildVersion = fields.value("BuildVersion", BuildVersion);
    InBuiltScenes = fields.value("InBuiltScenes", InBuiltScenes);
}

bool RemoteContent_Core::IsEnabled() {
    auto* instance = Instance();
    return instance && instance->enableRemoteContent;
}

bool RemoteContent_Core::IsInitialized() { return State().initialized; }

void RemoteContent_Core::SetInitialized(bool initialized) { State().initialized = initialized; }

std::optional<std::string> RemoteContent_Core::GetBuildVersion() {
    auto* instance = Instance();
    // An empty version counts as none, so callers need to test only the optional.
    if (!instance || instance->BuildVersion.empty()) return std::nullopt;
    return FirstCharacters(instance->BuildVersion, kBuildVersionLength);
}

bool RemoteContent_Core::IsInBuiltScene(const std::string& scene) {
    auto* instance = Instance();
    if (!instance) return false;
    // The dot and extension anchor the match at the end of a path, so a folder named like the
    // scene does not count.
    const std::string sceneFile = scene + "." + std::string(engine::kSceneFileExtension);
    return std::any_of(instance->InBuiltScenes.begin(), instance->InBuiltScenes.end(),
                       [&](const std::string& entry) { return entry == scene || EndsWith(entry, sceneFile); });
}

engine::Routine RemoteContent_Core::DownloadContentAsync(std::vector<std::string> keys) {
    auto* instance = Instance();
    if (!instance) co_return;
    // The routine is kept in a local so that it lives in this coroutine's frame while it is being
    // waited on.
    auto download = instance->DownloadContent(std::move(keys));
    co_yield download;
}

void RemoteContent_Core::UpdateDownloadProgress(float progress) {
    if (!OnDownloadProgress.Empty()) OnDownloadProgress.Raise(progress);
}

}  // namespace Tarvo::Core::Modules
