#include "engine/assets/device_profile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/application.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/system_info.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::Application;
using engine::RuntimePlatform;
using engine::SystemInfo;
using engine::testing::TestApp;

// A complete profile. Its numbers differ from the defaults checked in the tv test (8 processors
// against 1, 1080 x 2400 against 1280 x 720), so a default cannot pass for a value that was read.
constexpr const char* kPhone = R"({
  "platform": "Android",
  "deviceModel": "Acme Phone 7",
  "deviceName": "Pocket",
  "deviceUniqueIdentifier": "a1b2c3",
  "operatingSystem": "Android OS 13 / API-33",
  "systemMemorySize": 6144,
  "processorCount": 8,
  "screenWidth": 1080,
  "screenHeight": 2400,
  "installedApps": ["com.example.tube"],
  "appLauncher": "com.example.launcher",
  "timezone": "Europe/Lisbon"
})";

// GoogleTest makes a new fixture object for each test, so every test works on its own freshly
// written directory.
class DeviceProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::WriteText(assets_.path() / "devices" / "phone.json", kPhone);
        // Carries just the five descriptive fields, with no sizes, counts, launcher or timezone,
        // so everything else has to come from defaults.
        enginetest::WriteText(assets_.path() / "devices" / "tv.json",
                              R"({"platform": "Android", "deviceModel": "AFTMM", "deviceName": "TV",
                                  "deviceUniqueIdentifier": "tv1", "operatingSystem": "Fire OS"})");
        // Valid JSON, but with only one of the five fields that the tv profile gives. It is
        // refused as malformed, not filled in with defaults.
        enginetest::WriteText(assets_.path() / "devices" / "broken.json", R"({"platform": "Android"})");
        // Heights that are no screen side, some beyond what an int holds.
        const std::pair<const char*, const char*> sizes[] = {{"huge", "1e20"},    {"negative", "-720"},
                                                             {"zero", "0"},       {"fraction", "12.5"},
                                                             {"text", "\"720\""}, {"long", "99999999999"}};
        // Each file is complete apart from its height, so a refusal can only come from
        // screenHeight. The size is pasted in as raw JSON, which is why the text case brings its
        // own quotes: it yields the string "720", while the others yield numbers.
        for (const auto& [name, size] : sizes)
            enginetest::WriteText(assets_.path() / "devices" / (std::string("height-") + name + ".json"),
                                  std::string(R"({"platform": "Android", "deviceModel": "a", "deviceName": "b",
                                  "deviceUniqueIdentifier": "c", "operatingSystem": "d", "screenHeight": )") +
                                      size + "}");
        // All five fields are present here, so the platform name is the one thing left to refuse.
        enginetest::WriteText(assets_.path() / "devices" / "alien.json",
                              R"({"platform": "Amiga", "deviceModel": "a", "deviceName": "b",
                                  "deviceUniqueIdentifier": "c", "operatingSystem": "d"})");
    }
    // The device is a bare name: "phone" selects devices/phone.json. A profile that cannot be used
    // does not make this fail; the caller still gets a running application and finds the reason in
    // its log.
    std::unique_ptr<TestApp> Start(const std::string& device) {
        engine::ApplicationOptions options;
        options.assetsDirectory = assets_.path();
        options.device = device;
        return std::make_unique<TestApp>(options);
    }
    // As a fixture member this outlives the application, which is a local of the test body, so the
    // files stay in place for as long as an application runs.
    engine::testing::TempDirectory assets_;
};

TEST_F(DeviceProfileTest, AnEmulatedProfileReplacesTheHostEverywhere) {
    auto app = Start("phone");
    const auto& device = Application::device();
    EXPECT_EQ(device.profileName, "phone");
    EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_EQ(SystemInfo::deviceModel(), "Acme Phone 7");
    EXPECT_EQ(SystemInfo::deviceName(), "Pocket");
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), "a1b2c3");
    EXPECT_EQ(SystemInfo::operatingSystem(), "Android OS 13 / API-33");
    EXPECT_EQ(SystemInfo::systemMemorySize(), 6144);
    EXPECT_EQ(SystemInfo::processorCount(), 8);
    EXPECT_EQ(engine::Screen::width(), 1080);
    EXPECT_EQ(engine::Screen::height(), 2400);
    EXPECT_EQ(device.installedApps, std::vector<std::string>{"com.example.tube"});
    EXPECT_EQ(device.appLauncher, "com.example.launcher");
    EXPECT_EQ(device.timezone, "Europe/Lisbon");
}

// Leaving a field out is accepted, whereas giving it a bad value costs the whole profile, as the
// height cases show.
TEST_F(DeviceProfileTest, OptionalFieldsTakeDefaults) {
    auto app = Start("tv");
    EXPECT_EQ(SystemInfo::deviceModel(), "AFTMM");
    EXPECT_EQ(SystemInfo::processorCount(), 1);
    EXPECT_EQ(engine::Screen::width(), 1280);
    EXPECT_EQ(engine::Screen::height(), 720);
    EXPECT_TRUE(Application::device().installedApps.empty());
    EXPECT_TRUE(Application::device().appLauncher.empty());
    EXPECT_TRUE(Application::device().timezone.empty());
}

TEST_F(DeviceProfileTest, WithoutAProfileTheRealHostIsDescribed) {
    auto app = Start("");
    const auto& device = Application::device();
    EXPECT_EQ(device.profileName, "host");
    EXPECT_EQ(device.platform, RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(device.deviceModel.empty());
    EXPECT_FALSE(device.deviceName.empty());
    EXPECT_FALSE(device.deviceUniqueIdentifier.empty());
    EXPECT_EQ(device.operatingSystem.rfind("Linux", 0), 0u);
    EXPECT_GT(device.systemMemorySize, 0);
    EXPECT_EQ(device.processorCount, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST_F(DeviceProfileTest, AMissingOrBadProfileIsLoggedAndTheHostIsUsed) {
    // The name "../devices/phone" would lead back to the existing phone.json, so its refusal has
    // to come from the check on the name and not from a failed lookup. The allowed range is
    // spelled out in one height row; the rest match the shorter prefix.
    const struct {
        const char* name;
        const char* logged;
    } cases[] = {
        {"watch", "Device profile not found"},
        {"broken", "is malformed"},
        {"alien", "unknown platform Amiga"},
        {"../devices/phone", "Device profile name is not valid"},
        {"height-huge", "screenHeight must be a whole number from 1 to 16384"},
        {"height-negative", "screenHeight must be a whole number"},
        {"height-zero", "screenHeight must be a whole number"},
        {"height-fraction", "screenHeight must be a whole number"},
        {"height-text", "screenHeight must be a whole number"},
        {"height-long", "screenHeight must be a whole number"},
    };
    // The application is a local of the loop body, so each one ends before the next starts.
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        auto app = Start(bad.name);
        EXPECT_TRUE(app->LogContains(bad.logged));
        EXPECT_EQ(Application::device().profileName, "host");
        // The height must come from the host too: a refused 0 or -720 that still reached Screen
        // would fail here.
        EXPECT_GT(engine::Screen::height(), 0);
    }
}

TEST_F(DeviceProfileTest, TheShippedProfilesAreListedByName) {
    // The list is sorted, drops the extension and includes profiles that would be refused at
    // start, so listing a name says nothing about whether it loads.
    EXPECT_EQ(engine::AvailableDeviceProfiles(assets_.path()),
              (std::vector<std::string>{"alien", "broken", "height-fraction", "height-huge", "height-long",
                                        "height-negative", "height-text", "height-zero", "phone", "tv"}));
    // A directory that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(engine::AvailableDeviceProfiles(assets_.path() / "nowhere").empty());
}

TEST(RuntimePlatform, NamesRoundTrip) {
    // If two platforms shared a name, one of them would come back as the other and fail the
    // comparison.
    for (auto platform : {RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::WindowsPlayer,
                          RuntimePlatform::OSXPlayer, RuntimePlatform::LinuxPlayer, RuntimePlatform::WindowsEditor,
                          RuntimePlatform::OSXEditor, RuntimePlatform::LinuxEditor})
        EXPECT_EQ(engine::RuntimePlatformFromName(engine::RuntimePlatformName(platform)), platform);
    EXPECT_EQ(engine::RuntimePlatformFromName("Amiga"), std::nullopt);
}

}  // namespace
