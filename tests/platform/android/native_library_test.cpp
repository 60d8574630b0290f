#include "platform/android/native_library.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/application.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/testing/test_app.hpp"

namespace {

namespace java = engine::java;
using platform::android::NativeCall;
using platform::android::NativeLibrary;

using engine::testing::OnDevice;

// Records what the library said to it and on which thread.
class Heard {
public:
    // Runs on the library's thread while the test may be reading from another, so the text and the
    // thread id are stored under one lock and stay paired by index.
    void Add(const std::string& what) {
        std::lock_guard lock(lock_);
        lines_.push_back(what);
        threads_.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can go on using it while further callbacks
    // arrive.
    std::vector<std::string> Lines() {
        std::lock_guard lock(lock_);
        return lines_;
    }
    bool AnyOnThread(std::thread::id thread) {
        std::lock_guard lock(lock_);
        return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
    }

private:
    // Guards both vectors below; every method of this class takes it before touching them.
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<std::thread::id> threads_;
};

// Stands in for a Java listener with a single method. It notes the method name with its first
// argument and returns a fixed answer, which is an empty value unless the test gives one.
class HearingProxy final : public java::Proxy {
public:
    HearingProxy(const char* interfaceName, const char* method, Heard& heard, java::Value answer = {})
        : Proxy(interfaceName) {
        // `heard` is captured by reference and must outlive every callback, whereas the name and
        // the answer are copied into the handler. The method has to be called with at least one
        // argument, because `at(0)` throws on an empty list.
        Implement(method, [&heard, method = std::string(method), answer](const java::Arguments& arguments) {
            heard.Add(method + " " + arguments.at(0).AsString());
            return answer;
        });
    }
};

TEST(NativeLibrary, IsInstalledOnlyOnAndroidProfiles) {
    const std::pair<const char*, bool> profiles[] = {
        {"android-phone", true}, {"fire-tv", true}, {"windows", false}, {"mac", false}, {"editor", false}};
    for (const auto& [profile, android] : profiles) {
        SCOPED_TRACE(profile);
        engine::testing::TestApp app(OnDevice(profile));
        EXPECT_EQ(platform::android::InstallNativeLibrary(), android);
        for (const char* name : {platform::android::kBridgeClass, platform::android::kDialogBoxClass,
                                 platform::android::kWebviewClass, platform::android::kWebViewActivityClass})
            EXPECT_EQ(java::ClassRegistry::IsRegistered(name), android) << name;
    }
}

TEST(NativeLibrary, TheBridgeClassAnswersFromTheProfileAndRecordsEveryCall) {
    engine::testing::TempDirectory assets;
    std::filesystem::create_directories(assets.path() / "devices");
    std::ofstream(assets.path() / "devices" / "phone.json") << R"({"platform": "Android", "deviceModel": "m",
        "deviceName": "n", "deviceUniqueIdentifier": "u", "operatingSystem": "Android OS 13",
        "installedApps": ["com.example.tube", "com.example.chat"], "appLauncher": "com.example.home",
        "timezone": "Pacific/Auckland"})";
    engine::ApplicationOptions options = OnDevice("phone");
    options.assetsDirectory = assets.path();
    engine::testing::TestApp app(options);
    bool online = true;
    platform::android::InstallNativeLibrary({.internetConnected = [&online] { return online; }});

    const java::JavaClass bridge(platform::android::kBridgeClass);
    EXPECT_EQ(bridge.CallStatic<std::vector<std::string>>("a_getListOfInstalledApps"),
              (std::vector<std::string>{"com.example.tube", "com.example.chat"}));
    EXPECT_TRUE(bridge.CallStatic<bool>("isAppInstalled", "com.example.chat"));
    EXPECT_TRUE(bridge.CallStatic<bool>("isAppInstalled", engine::Application::identifier()));
    EXPECT_FALSE(bridge.CallStatic<bool>("isAppInstalled", "com.example.absent"));
    EXPECT_EQ(bridge.CallStatic<std::string>("getCurrentTimezone"), "Pacific/Auckland");
    EXPECT_EQ(bridge.CallStatic<std::string>("getAppLauncher"), "com.example.home");
    EXPECT_TRUE(bridge.CallStatic<bool>("isInternetConnected"));
    online = false;
    EXPECT_FALSE(bridge.CallStatic<bool>("isInternetConnected"));
    bridge.CallStatic("launchApp", "com.example.tube");
    bridge.CallStatic("launchApp", "com.example.absent");
    bridge.CallStatic("openUrl", "https://example.com/page");
    bridge.CallStatic("scheduleNotification", R"({"title":"Come back"})");

    EXPECT_TRUE(app.LogContains("Tarvo_AndroidBridge: launching com.example.tube"));
    EXPECT_TRUE(app.LogContains("cannot launch com.example.absent, it is not installed"));
    EXPECT_EQ(engine::Application::OpenedURLs(), std::vector<std::string>{"https://example.com/page"});
    EXPECT_TRUE(app.LogContains(R"(notification scheduled: {"title":"Come back"})"));
    const auto calls = NativeLibrary::Calls();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[1], (NativeCall{platform::android::kBridgeClass, "isAppInstalled", {"com.example.chat"}}));
    EXPECT_EQ(calls[11],
              (NativeCall{platform::android::kBridgeClass, "scheduleNotification", {R"({"title":"Come back"})"}}));
}

// The rows cover a plain name, the form with a leading colon, and a full path into the zone
// directory. All three must come out as the bare zone name.
TEST(NativeLibrary, TheHostTimeZoneComesFromTzAsAnIanaName) {
    const std::pair<const char*, const char*> cases[] = {
        {"America/Chicago", "America/Chicago"},
        {":Europe/Paris", "Europe/Paris"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
    };
    for (const auto& [tz, expected] : cases) {
        SCOPED_TRACE(tz);
        // The final 1 makes the call replace the value left by the previous row.
        setenv("TZ", tz, 1);
        EXPECT_EQ(platform::android::HostTimeZone(), expected);
    }
    unsetenv("TZ");
    // Without the variable the answer depends on the machine, so the test asks no more than that
    // some name comes back.
    EXPECT_FALSE(platform::android::HostTimeZone().empty());
}

TEST(NativeLibrary, ListenersHearOnTheLibrarysOwnThreadOnly) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    platform::android::InstallNativeLibrary();
    Heard heard;

    EXPECT_FALSE(NativeLibrary::PressDialogButton("Yes"));
    java::JavaClass(platform::android::kDialogBoxClass)
        .CallStatic("ShowDialogBox",
                    std::make_shared<HearingProxy>(platform::android::kDialogListener, "OnButtonClicked", heard),
                    "Rate us?", "Yes", "Later");
    EXPECT_TRUE(NativeLibrary::PressDialogButton("Yes"));
    EXPECT_FALSE(NativeLibrary::PressDialogButton("Later"));

    NativeLibrary::WaitUntilIdle();
    EXPECT_EQ(heard.Lines(), std::vector<std::string>{"OnButtonClicked Yes"});
    EXPECT_FALSE(heard.AnyOnThread(std::this_thread::get_id()));
}

}  // namespace
