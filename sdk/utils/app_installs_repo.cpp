#include "sdk/utils/app_installs_repo.hpp"

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Utils {
namespace {

struct Installed {
    std::vector<std::string> list;
    std::string inspectedAnswer = "(not called)";
};

Installed& State() { return engine::AppState<Installed>(); }

bool Holds(const std::string& packageId) {
    const auto& list = State().list;
    return std::find(list.begin(), list.end(), packageId) != list.end();
}

}  // namespace

bool AppInstallsRepo::IsInstalled(const std::string& packageId) {
    if (Holds(packageId)) return true;
    if (State().list.empty()) {
        if (auto* manager = TarvoManager::Instance())
            for (const auto& app : manager->GetInstalledApps()) AddInstalledApps(app);
    }
    return Holds(packageId);
}

void AppInstallsRepo::AddInstalledApps(const std::string& packageId) {
    if (!Holds(packageId)) State().list.push_back(packageId);
}

const std::vector<std::string>& AppInstallsRepo::installedAppsList() { return State().list; }

void AppInstallsRepo::RegisterWithInspector(TarvoManager& manager) {
    engine::Inspector::Register(manager, "AppInstallsRepo")
        .OperationString("IsInstalled", "Whether the app ID is installed; print IsInstalled",
                         [](const std::string& packageId) {
                             State().inspectedAnswer = IsInstalled(packageId) ? "true" : "false";
                         })
        .Field("IsInstalled", "The answer of the last IsInstalled call", &State().inspectedAnswer);
}

}  // namespace Tarvo::Core::Utils
