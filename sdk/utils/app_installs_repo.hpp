// Whether another app is installed on the device, from a list the SDK manager fills once: an
// app installed after the first question is known only if someone adds it.
#pragma once

#include <string>
#include <vector>

namespace Tarvo {
class TarvoManager;
}

namespace Tarvo::Core::Utils {

class AppInstallsRepo {
public:
    // Fills the list from the manager's installed apps the first time it is empty.
    static bool IsInstalled(const std::string& packageId);
    // Appends unless already listed.
    static void AddInstalledApps(const std::string& packageId);
    static const std::vector<std::string>& installedAppsList();

    // "call AppInstallsRepo.IsInstalled ID" then "print AppInstallsRepo.IsInstalled".
    static void RegisterWithInspector(TarvoManager& manager);
};

}  // namespace Tarvo::Core::Utils
