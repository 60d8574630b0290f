// The game ships the maker's native library: on an Android profile the SDK's device services
// answer through it, as a driver script sees them.
#include <gtest/gtest.h>

#include "platform/android/native_library.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class DeviceServicesTest : public GameTest, public ::testing::WithParamInterface<const char*> {
protected:
    DeviceServicesTest() : GameTest(Options()) {}
    static engine::ApplicationOptions Options() {
        engine::ApplicationOptions options;
        options.device = GetParam();
        return options;
    }
};

TEST_P(DeviceServicesTest, TheTimeZoneAndInstalledAppsComeFromTheDevice) {
    const bool android = std::string(GetParam()) == "android-phone";
    StartGameToMainMenu();
    Call("AndroidBridge", "GetTimeZone");
    EXPECT_EQ(Field("AndroidBridge", "TimeZone"), android ? platform::android::HostTimeZone() : "");
    EXPECT_EQ(app_.LogContains("java.lang.ClassNotFoundException: com.tarvo.android.Tarvo_AndroidBridge"), !android);
    EXPECT_EQ(Field("TarvoManager", "InstalledApps"),
              android ? "com.android.chrome, com.google.android.youtube, com.whatsapp, com.tarvo.hexabrawl"
                      : "com.tarvo.hexabrawl");
}

INSTANTIATE_TEST_SUITE_P(Profiles, DeviceServicesTest, ::testing::Values("android-phone", "windows"));

}  // namespace
