// Tarvo_AndroidBridge: the device services, answered from the device profile and the host.
#include <algorithm>
#include <memory>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "platform/android/library_state.hpp"

namespace platform::android {
namespace {

namespace types = engine::java::types;
using engine::java::Arguments;
using engine::java::Value;

// Compares whole package ids, case included. With an empty list in the device profile, only the
// game itself counts as installed.
bool IsInstalled(const std::string& packageId) {
    // The game itself is installed on the device it runs on.
    if (packageId == engine::Application::identifier()) return true;
    const auto& apps = engine::Application::device().installedApps;
    return std::find(apps.begin(), apps.end(), packageId) != apps.end();
}

}  // namespace

// Describes the class method by method and hands it to the registry once it is complete. Each
// method goes through RecordedStatic, so its call is noted even where the body only logs. The
// declared parameter types have to agree with what the body reads from its arguments.
void RegisterBridgeClass() {
    auto bridge = std::make_shared<engine::java::ClassDefinition>(kBridgeClass);
    // Gives the profile's list as it stands. Unlike isAppInstalled, it does not add the game's own
    // id.
    RecordedStatic(*bridge, "a_getListOfInstalledApps", {}, types::StringArray(),
                   [](const Arguments&) { return Value(engine::Application::device().installedApps); });
    RecordedStatic(*bridge, "isAppInstalled", {types::String()}, types::Boolean(),
                   [](const Arguments& arguments) { return Value(IsInstalled(arguments[0].AsString())); });
    // Nothing is started. The outcome shows only in the log, since the Java caller gets no result
    // in either case.
    RecordedStatic(*bridge, "launchApp", {types::String()}, types::Void(), [](const Arguments& arguments) {
        const std::string& packageName = arguments[0].AsString();
        if (IsInstalled(packageName))
            engine::Debug::Log("Tarvo_AndroidBridge: launching " + packageName);
        else
            engine::Debug::Log("Tarvo_AndroidBridge: cannot launch " + packageName + ", it is not installed");
        return Value();
    });
    RecordedStatic(*bridge, "openUrl", {types::String()}, types::Void(), [](const Arguments& arguments) {
        engine::Application::OpenURL(arguments[0].AsString());
        return Value();
    });
    RecordedStatic(*bridge, "getCurrentTimezone", {}, types::String(), [](const Arguments&) {
        const std::string& configured = engine::Application::device().timezone;
        // A zone set in the profile wins over the host's: "Asia/Tokyo" there is answered wherever
        // the program runs. Only an empty one leads to a lookup, made anew on each call.
        return Value(configured.empty() ? HostTimeZone() : configured);
    });
    RecordedStatic(*bridge, "isInternetConnected", {}, types::Boolean(), [](const Arguments&) {
        const auto& online = Library().options.internetConnected;
        // The test comes first because calling an empty std::function throws.
        return Value(!online || online());
    });
    RecordedStatic(*bridge, "getAppLauncher", {}, types::String(),
                   [](const Arguments&) { return Value(engine::Application::device().appLauncher); });
    RecordedStatic(*bridge, "scheduleNotification", {types::String()}, types::Void(), [](const Arguments& arguments) {
        // The log line and the recorded call are the only traces; no notification is delivered
        // later.
        engine::Debug::Log("Tarvo_AndroidBridge: notification scheduled: " + arguments[0].AsString());
        return Value();
    });
    engine::java::ClassRegistry::Register(std::move(bridge));
}

}  // namespace platform::android
