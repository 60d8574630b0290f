/*
 * Forwards each call to a static method of one Java class and turns exceptions into a logged line
 * and a fallback value. Public methods pass a Java method name, a fallback and a lambda to
 * Guarded, which opens the class through NativeClass and runs the lambda at once. Methods without
 * a result go through GuardedVoid. The opened class and the inspector's last answer share one
 * state object kept by the engine.
 */
#include "sdk/natives/android_bridge.hpp"

#include <iostream>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/java/java_bridge.hpp"

namespace Tarvo::Core::Natives::Android {
namespace {

struct BridgeState {
    // Opened on first use and kept; a failed opening leaves it unset, so the next call tries again.
    std::optional<engine::java::JavaClass> eClass;
    // Written only by the inspector's GetTimeZone operation; empty until it has run, and empty
    // again after a call that failed.
    std::string inspectedTimeZone;
};

BridgeState& State() { return engine::AppState<BridgeState>(); }

// Throws when the class cannot be opened, so call it only inside Guarded's try block.
const engine::java::JavaClass& NativeClass() {
    auto& state = State();
    if (!state.eClass) state.eClass.emplace(AndroidBridge::kClassName);
    return *state.eClass;
}

// Where the failure line goes; IsInternetConnected alone picks StandardError.
enum class ErrorTo { EngineLog, StandardError };

// Opening the class and the call share one guard, so a missing class fails like any other call.
template <class R, class Call>
R Guarded(const char* javaMethod, R fallback, Call call, ErrorTo errorTo = ErrorTo::EngineLog) {
    try {
        return call(NativeClass(), javaMethod);
    } catch (const std::exception& error) {
        const std::string line = std::string("AndroidBridge >> ") + javaMethod + " failed: " + error.what();
        // Standard output carries the driver's results, so the plain line goes to standard error.
        if (errorTo == ErrorTo::StandardError)
            std::cerr << line << std::endl;
        else
            engine::Debug::LogError(line);
    }
    return fallback;
}

template <class Call>
void GuardedVoid(const char* javaMethod, Call call) {
    // Guarded needs a result type, so a bool fills the place and is dropped. The caller of a void
    // method learns of a failure only from the log.
    Guarded(javaMethod, true, [&](const engine::java::JavaClass& bridge, const char* method) {
        call(bridge, method);
        return true;
    });
}

}  // namespace

std::optional<std::vector<std::string>> AndroidBridge::GetListOfInstalledApps() {
    // The fallback fixes the result type R, so it is spelled out in full: a bare std::nullopt
    // would make R std::nullopt_t, to which the lambda's result does not convert.
    return Guarded("a_getListOfInstalledApps", std::optional<std::vector<std::string>>(),
                   [](const engine::java::JavaClass& bridge, const char* method) {
                       return bridge.CallStatic<std::optional<std::vector<std::string>>>(method);
                   });
}

bool AndroidBridge::IsAppInstalled(const std::string& packageId) {
    return Guarded("isAppInstalled", false, [&](const engine::java::JavaClass& bridge, const char* method) {
        return bridge.CallStatic<bool>(method, packageId);
    });
}

void AndroidBridge::LaunchApp(const std::string& packageName) {
    GuardedVoid("launchApp", [&](const engine::java::JavaClass& bridge, const char* method) {
        bridge.CallStatic(method, packageName);
    });
}

void AndroidBridge::OpenUrl(const std::string& url) {
    GuardedVoid("openUrl",
                [&](const engine::java::JavaClass& bridge, const char* method) { bridge.CallStatic(method, url); });
}

std::string AndroidBridge::GetTimeZone() {
    return Guarded("getCurrentTimezone", std::string(), [](const engine::java::JavaClass& bridge, const char* method) {
        // A call that answers with no value gives "", the same as a failed call; only the failure
        // leaves an error line.
        return bridge.CallStatic<std::optional<std::string>>(method).value_or("");
    });
}

bool AndroidBridge::IsInternetConnected() {
    return Guarded(
        "isInternetConnected", false,
        [](const engine::java::JavaClass& bridge, const char* method) { return bridge.CallStatic<bool>(method); },
        ErrorTo::StandardError);
}

std::string AndroidBridge::GetAppLauncher() {
    return Guarded("getAppLauncher", std::string(), [](const engine::java::JavaClass& bridge, const char* method) {
        return bridge.CallStatic<std::optional<std::string>>(method).value_or("");
    });
}

void AndroidBridge::scheduleNotification(const std::string& config) {
    GuardedVoid("scheduleNotification",
                [&](const engine::java::JavaClass& bridge, const char* method) { bridge.CallStatic(method, config); });
}

void AndroidBridge::RegisterWithInspector(engine::Component& owner) {
    // Reading the field does not call Java: it shows what the operation stored, so run GetTimeZone
    // first.
    engine::Inspector::Register(owner, "AndroidBridge")
        .Operation("GetTimeZone", "Asks the device's time zone; print TimeZone",
                   [] { State().inspectedTimeZone = GetTimeZone(); })
        .Field("TimeZone", "The answer of the last GetTimeZone call", [] { return State().inspectedTimeZone; });
}

}  // namespace Tarvo::Core::Natives::Android
