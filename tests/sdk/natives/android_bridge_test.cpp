// The proxy-thread test is also run under ThreadSanitizer (scripts/test).
#include "sdk/natives/android_bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

namespace java = engine::java;
using Tarvo::TarvoManager;
using Tarvo::Core::Natives::Android::AndroidBridge;

using engine::testing::OnDevice;

// Counts the captured lines of any level but Info. The figure is a running total for the
// application, so successive checks in a test compare sums and not the errors of the last call.
std::size_t ErrorLines() {
    const auto lines = engine::Debug::Captured();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](const engine::LogLine& line) { return line.level != engine::LogLevel::Info; }));
}

// Stands for the native class with only its time-zone method.
void RegisterTimeZoneOnlyBridge(const std::string& zone) {
    auto bridge = std::make_shared<java::ClassDefinition>(AndroidBridge::kClassName);
    // The handler captures the zone by value, because the registered class goes on being used
    // after this function's reference parameter is gone.
    bridge->Static("getCurrentTimezone", {}, java::types::String(),
                   [zone](const java::Arguments&) { return java::Value(zone); });
    java::ClassRegistry::Register(std::move(bridge));
}

TEST(AndroidBridge, OffAndroidEveryCallFailsWithOneErrorAndItsNeutralResult) {
    for (const char* profile : {"windows", "editor"}) {
        SCOPED_TRACE(profile);
        engine::testing::TestApp app(OnDevice(profile));
        platform::android::InstallNativeLibrary();

        EXPECT_EQ(AndroidBridge::GetTimeZone(), "");
        EXPECT_EQ(ErrorLines(), 1u);
        EXPECT_TRUE(
            app.LogContains("AndroidBridge >> getCurrentTimezone failed: java.lang.ClassNotFoundException: "
                            "com.tarvo.android.Tarvo_AndroidBridge"));
        EXPECT_FALSE(AndroidBridge::IsAppInstalled("com.android.chrome"));
        EXPECT_FALSE(AndroidBridge::IsAppInstalled(""));
        EXPECT_EQ(AndroidBridge::GetListOfInstalledApps(), std::nullopt);
        EXPECT_EQ(AndroidBridge::GetAppLauncher(), "");
        AndroidBridge::LaunchApp("com.whatsapp");
        AndroidBridge::OpenUrl("https://example.com");
        AndroidBridge::scheduleNotification("{}");
        EXPECT_EQ(ErrorLines(), 8u);

        // The connectivity test alone writes its failure outside the engine log.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AndroidBridge::IsInternetConnected());
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ErrorLines(), 8u);
        EXPECT_EQ(standardError,
                  "AndroidBridge >> isInternetConnected failed: java.lang.ClassNotFoundException: "
                  "com.tarvo.android.Tarvo_AndroidBridge\n");
        EXPECT_TRUE(engine::Application::OpenedURLs().empty());
    }
}

TEST(AndroidBridge, OnAndroidEachOperationIsOneCallOfTheNativeClass) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    std::atomic<bool> online{false};
    platform::android::InstallNativeLibrary({.internetConnected = [&online] { return online.load(); }});

    EXPECT_EQ(AndroidBridge::GetListOfInstalledApps(),
              (std::vector<std::string>{"com.android.chrome", "com.google.android.youtube", "com.whatsapp"}));
    EXPECT_TRUE(AndroidBridge::IsAppInstalled("com.whatsapp"));
    EXPECT_FALSE(AndroidBridge::IsAppInstalled("com.example.absent"));
    EXPECT_EQ(AndroidBridge::GetTimeZone(), platform::android::HostTimeZone());
    EXPECT_EQ(AndroidBridge::GetAppLauncher(), "com.sec.android.app.launcher");
    EXPECT_FALSE(AndroidBridge::IsInternetConnected());
    online = true;
    EXPECT_TRUE(AndroidBridge::IsInternetConnected());
    AndroidBridge::LaunchApp("com.whatsapp");
    AndroidBridge::OpenUrl("https://example.com/a");
    AndroidBridge::scheduleNotification("daily");
    EXPECT_EQ(ErrorLines(), 0u);

    std::vector<std::string> methods;
    for (const auto& call : platform::android::NativeLibrary::Calls()) methods.push_back(call.method);
    EXPECT_EQ(methods,
              (std::vector<std::string>{"a_getListOfInstalledApps", "isAppInstalled", "isAppInstalled",
                                        "getCurrentTimezone", "getAppLauncher", "isInternetConnected",
                                        "isInternetConnected", "launchApp", "openUrl", "scheduleNotification"}));
    EXPECT_EQ(engine::Application::OpenedURLs(), std::vector<std::string>{"https://example.com/a"});
}

TEST(AndroidBridge, TheClassIsOpenedOnceAndAFailedOpeningIsTriedAgain) {
    engine::testing::TestApp app(OnDevice("windows"));
    EXPECT_EQ(AndroidBridge::GetTimeZone(), "");
    RegisterTimeZoneOnlyBridge("Test/Zone");
    EXPECT_EQ(AndroidBridge::GetTimeZone(), "Test/Zone");
    // The handle opened by the second call serves every later one.
    java::ClassRegistry::Unregister(AndroidBridge::kClassName);
    EXPECT_EQ(AndroidBridge::GetTimeZone(), "Test/Zone");
    // A method the class lacks fails on its own and leaves the handle in place.
    EXPECT_FALSE(AndroidBridge::IsAppInstalled("com.whatsapp"));
    EXPECT_TRUE(app.LogContains("AndroidBridge >> isAppInstalled failed: java.lang.NoSuchMethodError"));
    EXPECT_EQ(AndroidBridge::GetTimeZone(), "Test/Zone");
}

TEST(AndroidBridge, TheManagersInstalledAppsEndWithTheGameItself) {
    const struct {
        const char* profile;
        bool library;
        std::vector<std::string> apps;
    } cases[] = {
        {"fire-tv", true, {"com.amazon.avod.thirdpartyclient", "com.netflix.ninja", "com.tarvo.hexabrawl"}},
        // A failing native list counts as an empty one.
        {"android-phone", false, {"com.tarvo.hexabrawl"}},
        {"windows", true, {"com.tarvo.hexabrawl"}},
    };
    for (const auto& device : cases) {
        SCOPED_TRACE(device.profile);
        engine::testing::TestApp app(OnDevice(device.profile));
        if (device.library) platform::android::InstallNativeLibrary();
        const auto* manager = sdk_test::PlaceManager({});
        EXPECT_EQ(manager->GetInstalledApps(), device.apps);
    }
}

// A dialog listener that hands the game's part to the main thread, as the SDK's listeners do.
class PostingListener final : public java::Proxy {
public:
    explicit PostingListener(std::vector<std::string>& heard) : Proxy(platform::android::kDialogListener) {
        Implement("OnButtonClicked", [&heard](const java::Arguments& arguments) {
            TarvoManager::RunOnMainThread([&heard, name = arguments[0].AsString()] { heard.push_back(name); });
            return java::Value();
        });
    }
};

TEST(NativeListenerThread, AProxyCalledByTheLibraryReachesGameCodeOnlyThroughTheMainThreadQueue) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    platform::android::InstallNativeLibrary();
    sdk_test::PlaceManager({});
    // Game state: touched only on the main thread, so ThreadSanitizer sees any stray access.
    std::vector<std::string> heard;
    const java::JavaClass dialog(platform::android::kDialogBoxClass);
    // The player presses the button labelled `answer`.
    const auto answer = [&](const std::string& label) {
        dialog.CallStatic("ShowDialogBox", std::make_shared<PostingListener>(heard), "?", label, "No");
        platform::android::NativeLibrary::PressDialogButton(label);
    };

    answer("first");
    platform::android::NativeLibrary::WaitUntilIdle();
    EXPECT_TRUE(heard.empty());
    app.Frames(1);
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
    heard.clear();

    constexpr int kAnswers = 300;
    for (int i = 0; i < kAnswers; ++i) {
        answer("button " + std::to_string(i));
        if (i % 50 == 0) app.Frames(1);  // frames drain while the library is still calling
    }
    platform::android::NativeLibrary::WaitUntilIdle();
    app.Frames(1);

    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kAnswers));
    for (int i = 0; i < kAnswers; ++i) ASSERT_EQ(heard[i], "button " + std::to_string(i));
}

}  // namespace
