#include "sdk/core/tarvo_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "engine/assets/config_asset.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/canvas.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/player_info.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::CoreConfig;
using Tarvo::TarvoManager;
using DeviceType = Tarvo::TarvoManager::DeviceType;
using namespace sdk_test;

namespace {

using engine::testing::OnDevice;

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test. The level of a line is not looked at, and the order of the log is kept.
std::vector<std::string> InfoLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : engine::Debug::Captured())
        if (line.text.rfind(prefix, 0) == 0) lines.push_back(line.text);
    return lines;
}

// A component whose creation step reads Instance before a manager placed after it wakes.
class EarlyReader final : public engine::Behaviour {
    ENGINE_COMPONENT("EarlyReader")
public:
    // Stays null until Awake runs, so a non-null value also proves that the creation step took
    // place.
    TarvoManager* seen = nullptr;

protected:
    void Awake() override { seen = TarvoManager::Instance(); }
};

}  // namespace

TEST(TarvoManagerInstance, CreatedOnceFromTheTemplateAndSurvivesSceneChanges) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    // The scene builds nothing, so a manager found after the switch must have been carried over
    // from before it.
    engine::SceneManager::RegisterScene("Next", [] {});

    TarvoManager* manager = TarvoManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->gameObject()->name(), "TarvoManager(Clone)");
    EXPECT_EQ(TarvoManager::Instance(), manager);
    // The template lists the core configuration, which loaded before start-up.
    ASSERT_NE(CoreConfig::Instance(), nullptr);
    // The module in the manager's list and the static instance must be one object, not two copies
    // with the same values.
    EXPECT_EQ(manager->GetModule<CoreConfig>(), CoreConfig::Instance());
    EXPECT_EQ(engine::Application::targetFrameRate(), CoreConfig::Instance()->targetFrameRate);
    EXPECT_NE(manager->gameObject()->GetComponent<engine::Canvas>(), nullptr);

    engine::SceneManager::LoadScene("Next");
    // The frames let the requested load take effect before the scene name is read.
    app.Frames(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Next");
    EXPECT_EQ(TarvoManager::Instance(), manager);
    // One module is listed, so one line means one start. A manager created again by the scene
    // change would have logged a second.
    EXPECT_EQ(InfoLinesStartingWith("Initializing module safely : ").size(), 1u);
}

TEST(TarvoManagerInstance, ReadWhileAScreenIsBeingBuiltStartsTheManagerAtOnce) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    TarvoManager* seen = nullptr;
    // The builder runs inside LoadSceneNow, so Instance is read while the scene is still under
    // construction.
    engine::SceneManager::RegisterScene("Video", [&] { seen = TarvoManager::Instance(); });
    app.world().LoadSceneNow("Video");
    ASSERT_NE(seen, nullptr);
    // No frame has run yet, so this line can only come from the read inside the builder. The same
    // count after a frame shows that the normal wake-up does not start the module again.
    EXPECT_EQ(InfoLinesStartingWith("Initializing module safely : ").size(), 1u);
    app.Frames(1);
    EXPECT_EQ(TarvoManager::Instance(), seen);
    EXPECT_EQ(InfoLinesStartingWith("Initializing module safely : ").size(), 1u);
}

TEST(TarvoManagerInstance, ASecondApplicationStartsFreshAndRecordsItsOwnLaunch) {
    engine::testing::TempDirectory data;
    engine::ApplicationOptions options;
    // Both applications use this directory, which is how the launch count can go from 1 to 2 while
    // the static state starts over.
    options.dataDirectory = data.path();
    {
        engine::testing::TestApp app(options);
        Tarvo::RegisterSdkContent();
        ASSERT_NE(TarvoManager::Instance(), nullptr);
        // Leaves a location behind on purpose, so that the empty value in the second application
        // proves a reset.
        TarvoManager::RegisterSceneLocation("MainMenu");
        EXPECT_EQ(Tarvo::Core::PlayerInfo::LaunchCount(), 1);
    }
    // The first application has ended with its block, so the two never exist at the same time.
    engine::testing::TestApp app(options);
    EXPECT_EQ(TarvoManager::CurrentSceneLocation(), std::nullopt);
    EXPECT_EQ(CoreConfig::Instance(), nullptr);
    // Nothing is registered in this application yet.
    EXPECT_EQ(TarvoManager::Instance(), nullptr);
    Tarvo::RegisterSdkContent();
    ASSERT_NE(TarvoManager::Instance(), nullptr);
    EXPECT_NE(CoreConfig::Instance(), nullptr);
    EXPECT_EQ(Tarvo::Core::PlayerInfo::LaunchCount(), 2);
}

TEST(TarvoManagerInstance, MissingTemplateLeavesInstanceEmpty) {
    engine::testing::TestApp app;
    EXPECT_EQ(TarvoManager::Instance(), nullptr);
    EXPECT_TRUE(app.LogContains("Resource template not found: TarvoManager"));
    EXPECT_EQ(TarvoManager::Instance(), nullptr);
    const auto lines = engine::Debug::Captured();
    const auto hints = std::count_if(lines.begin(), lines.end(), [](const engine::LogLine& line) {
        return line.text.find("call Tarvo::RegisterSdkContent()") != std::string::npos;
    });
    EXPECT_EQ(hints, 1);  // once, not on every call
}

TEST(TarvoManagerInstance, SecondManagerInTheSceneIsDestroyedAndModulesStartOnce) {
    engine::testing::TestApp app;
    RegisterFakeTypes();
    auto* module = LoadModule<RecordingModule>("RecordingModule", "A");
    TarvoManager* first = nullptr;
    TarvoManager* second = nullptr;
    {
        // Creation steps are held back until this scope ends. Both managers therefore have their
        // module lists filled before either one wakes.
        engine::World::ConstructionScope scope(app.world());
        first = engine::GameObject::Create("First")->AddComponent<TarvoManager>();
        first->modules.emplace_back(module);
        second = engine::GameObject::Create("Second")->AddComponent<TarvoManager>();
        second->modules.emplace_back(module);
    }
    // The manager is destroyed during the test, so the raw pointer must not be followed
    // afterwards. The Ref turns false once its target is gone.
    engine::Ref<TarvoManager> secondRef(second);
    app.Frames(1);
    EXPECT_EQ(TarvoManager::Instance(), first);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(engine::GameObject::Find("Second"), nullptr);
    // Both managers list the same module, so a duplicate that started its list before being
    // destroyed would make this 2.
    EXPECT_EQ(module->initCount, 1);
}

TEST(TarvoManagerInstance, ReadFromAnEarlierCreationStepStartsThePlacedManager) {
    engine::testing::TestApp app;
    RegisterFakeTypes();
    auto* module = LoadModule<RecordingModule>("RecordingModule", "A");
    EarlyReader* reader = nullptr;
    TarvoManager* manager = nullptr;
    {
        engine::World::ConstructionScope scope(app.world());
        // The reader is created first and so wakes first. Its Instance call has to find a manager
        // that is placed but has not yet woken.
        reader = engine::GameObject::Create("Reader")->AddComponent<EarlyReader>();
        manager = engine::GameObject::Create("Manager")->AddComponent<TarvoManager>();
        manager->modules.emplace_back(module);
    }
    EXPECT_EQ(reader->seen, manager);
    // The early read starts the modules, and the manager's own creation step must not repeat that.
    // No frame is needed for either.
    EXPECT_EQ(module->initCount, 1);
    EXPECT_TRUE(manager->gameObject()->SurvivesSceneLoad());
}

TEST(TarvoManagerStartUp, CoreConfigStartsFirstAndFailuresAreContained) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    RegisterFakeTypes();
    auto* a = LoadModule("RecordingModule", "A");
    auto* b = LoadModule("RecordingModule", "B", {{"failInit", true}});
    auto* config = LoadModule("CoreConfig", "CoreConfig");
    auto* d = LoadModule("RecordingModule", "D");
    // The list starts as A, empty, B, CoreConfig, D and ends as CoreConfig, A, empty, B, D. Only
    // the configuration moves, and the others keep their relative order.
    auto* manager = PlaceManager({a, nullptr, b, config, d});

    // B is recorded although it fails, because the call is noted before the failure. CoreConfig is
    // not a recording module, so it shows up only in the log lines below.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Init", "B.Init", "D.Init"}));
    EXPECT_EQ(InfoLinesStartingWith("Initializing module safely : "),
              (std::vector<std::string>{"Initializing module safely : CoreConfig", "Initializing module safely : A",
                                        "Initializing module safely : B", "Initializing module safely : D"}));
    // The failure is reported right after B's line, and D still starts.
    const auto lines = engine::Debug::Captured();
    const auto bLine = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& l) { return l.text == "Initializing module safely : B"; });
    ASSERT_NE(bLine, lines.end());
    // Three entries are needed from B's line onward: the line itself, the heading and the
    // exception. Without this check the indexing below could read past the end.
    ASSERT_GE(lines.end() - bLine, 3);
    EXPECT_EQ(bLine[1].text, "Exception in module");
    EXPECT_EQ(bLine[2].level, engine::LogLevel::Exception);
    EXPECT_EQ(bLine[2].text, "B could not start");
    // The empty entry still counts: it sits at index 2, which is why B is expected at index 3.
    ASSERT_EQ(manager->modules.size(), 5u);
    EXPECT_EQ(manager->modules[0].Get(), config);
    EXPECT_EQ(manager->modules[1].Get(), a);
    EXPECT_EQ(manager->modules[3].Get(), b);
}

TEST(TarvoManagerStartUp, LoadedCoreConfigIsAddedAtTheFrontWhenNotListed) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    RegisterFakeTypes();
    auto* config = LoadModule("CoreConfig", "CoreConfig");
    auto* a = LoadModule("RecordingModule", "A");
    // Only A is listed, yet the loaded configuration is put in front of it, giving two entries.
    auto* manager = PlaceManager({a});
    ASSERT_EQ(manager->modules.size(), 2u);
    EXPECT_EQ(manager->modules[0].Get(), config);
    // The list grows to three with this empty entry, and the removal must bring it back to the two
    // real modules.
    manager->modules.emplace_back(nullptr);
    manager->RemoveEmptyModules();
    EXPECT_EQ(manager->modules.size(), 2u);
}

TEST(TarvoManagerStartUp, WithoutCoreConfigModulesStartInListOrder) {
    engine::testing::TestApp app;
    RegisterFakeTypes();
    auto* b = LoadModule("RecordingModule", "B");
    auto* a = LoadModule("RecordingModule", "A");
    // B comes before A here, so sorting by name would fail the test.
    PlaceManager({b, a});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B.Init", "A.Init"}));
}

TEST(TarvoManagerDevice, DetectsTheTypeFromTheModelString) {
    engine::testing::TempDirectory assets;
    std::filesystem::create_directories(assets.path() / "devices");
    struct Case {
        const char* model;
        const char* name;
        DeviceType expected;
    };
    // The last two rows hold several matching words and so fix the order of the checks: FireTv
    // wins over MacOS, and MacOS over Windows. The "aftka" row shows that case does not matter,
    // and the samsung row that the device name has no say in the type.
    const Case cases[] = {
        {"AFTMM", "amazon fire tv stick 4k", DeviceType::FireTv},
        {"aftka", "Fire TV", DeviceType::FireTv},
        {"AEOHY", "echo show", DeviceType::FireTv},
        {"MacBookPro18,3", "studio", DeviceType::MacOS},
        {"Microsoft Corporation Surface Laptop 5", "desk", DeviceType::Windows},
        {"samsung SM-G991B", "Amazon-named phone", DeviceType::Mobile},
        {"AFT mac microsoft", "all", DeviceType::FireTv},
        {"iMac microsoft", "both", DeviceType::MacOS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The temporary stream is closed at the end of this statement, so the profile is complete
        // on disk before the application reads it. Each pass overwrites the file, and the platform
        // stays the same so that only the model decides the type.
        std::ofstream(assets.path() / "devices" / "probe.json") << nlohmann::json{
            {"platform", "Android"},
            {"deviceModel", c.model},
            {"deviceName", c.name},
            {"deviceUniqueIdentifier", "x"},
            {"operatingSystem", "y"}}.dump();
        engine::ApplicationOptions options = OnDevice("probe");
        options.assetsDirectory = assets.path();
        // A new application for each row makes the manager detect the type afresh instead of
        // keeping the previous row's result.
        engine::testing::TestApp app(options);
        PlaceManager({});
        EXPECT_EQ(TarvoManager::deviceType(), c.expected);
        EXPECT_EQ(TarvoManager::IsTV(), c.expected == DeviceType::FireTv);
        // The Amazon test reads the lower-cased device name, not the model.
        EXPECT_EQ(TarvoManager::IsAmazonDevice(),
                  std::string(c.name).rfind("amazon", 0) == 0 || std::string(c.name).rfind("Amazon", 0) == 0);
    }
}

TEST(TarvoManagerDevice, ShippedProfilesReachEveryBranch) {
    const std::pair<const char*, DeviceType> cases[] = {
        {"android-phone", DeviceType::Mobile}, {"fire-tv", DeviceType::FireTv},
        {"windows", DeviceType::Windows},      {"mac", DeviceType::MacOS},
        {"editor", DeviceType::Mobile},
    };
    for (const auto& [device, expected] : cases) {
        SCOPED_TRACE(device);
        engine::testing::TestApp app(OnDevice(device));
        // Guards against a profile that was not picked up: a fallback to another device could
        // still give Mobile and pass unnoticed.
        ASSERT_EQ(engine::Application::device().profileName, device);
        PlaceManager({});
        EXPECT_EQ(TarvoManager::deviceType(), expected);
    }
    engine::testing::TestApp host;
    PlaceManager({});
    // The model here is that of the machine running the tests, so the exact type cannot be fixed
    // in advance.
    EXPECT_FALSE(TarvoManager::IsTV()) << "host model: " << engine::Application::device().deviceModel;
}

TEST(TarvoManagerDevice, EditorEmulationOverridesTheModel) {
    engine::testing::TestApp app(OnDevice("editor"));
    Tarvo::RegisterSdkContent();
    // Must be loaded before the manager is placed, since the type is settled at start-up. Without
    // emulation the editor profile gives Mobile, as the test above shows.
    LoadModule("CoreConfig", "CoreConfig", {{"emulateDevice", true}, {"EmulateDeviceType", "AppleTv"}});
    PlaceManager({});
    EXPECT_EQ(TarvoManager::deviceType(), DeviceType::AppleTv);
    EXPECT_TRUE(TarvoManager::IsTV());
}

TEST(TarvoManagerFrameRate, SmoothsTowardTheRateWithInfinityAndNotANumberRules) {
    engine::testing::TestApp app;
    PlaceManager({});
    EXPECT_EQ(TarvoManager::FPS(), 0);
    app.Frames(1);
    // One step covers a twentieth of the distance to the instant rate: from 0 toward 60 that is 60
    // × 0.05 = 3.
    EXPECT_NEAR(TarvoManager::currentFPS(), 3.0f, 1e-5f);
    app.Frames(200);
    // After 201 steps the remaining gap is 60 × 0.95^201, about 0.002, well inside the tolerance.
    EXPECT_NEAR(TarvoManager::currentFPS(), 60.0f, 0.01f);
    app.SetFramePeriod(0);
    app.Frames(1);
    // A frame of zero length gives an infinite rate, which the whole-number reading reports as the
    // lowest 32-bit value.
    EXPECT_EQ(TarvoManager::FPS(), std::numeric_limits<std::int32_t>::min());
    app.SetFramePeriod(1.0 / 30);
    app.Frames(1);
    EXPECT_EQ(TarvoManager::FPS(), 0);  // infinity plus a finite step is not a number
    app.Frames(1);
    EXPECT_NEAR(TarvoManager::currentFPS(), 30.0f, 0.001f);  // reset to the instant rate
}

TEST(TarvoManagerQueue, MainThreadRunsAtOnceAndADrainStopsAtAFailure) {
    engine::testing::TestApp app;
    std::vector<std::string> ran;
    TarvoManager::RunOnMainThread([&] { ran.push_back("before start-up"); });
    EXPECT_TRUE(ran.empty());  // queued until a manager drains it
    PlaceManager({});
    TarvoManager::RunOnMainThread([&] { ran.push_back("at once"); });
    // The earlier action is still waiting, so a direct call on the main thread overtakes the
    // queue, and placing the manager does not drain it.
    EXPECT_EQ(ran, (std::vector<std::string>{"at once"}));
    app.Frames(1);
    EXPECT_EQ(ran.back(), "before start-up");

    // An action posted while the queue drains runs in the same frame.
    std::vector<std::string> order;
    // Posting from another thread is what puts the action in the queue; from the main thread it
    // would run at once. The join makes sure it is queued before the next frame.
    std::thread([&] {
        TarvoManager::RunOnMainThread([&] {
            order.push_back("first");
            // The main thread waits here in the middle of a drain while another thread posts. If
            // the queue kept its lock while running an action, this join would never return.
            std::thread([&] {
                TarvoManager::RunOnMainThread([&] { order.push_back("posted while draining"); });
            }).join();
        });
    }).join();
    app.Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "posted while draining"}));

    // A failing action ends this frame's drain; the rest runs on the next frame.
    std::thread([&] {
        TarvoManager::RunOnMainThread([] { throw std::runtime_error("action failed"); });
        TarvoManager::RunOnMainThread([&] { order.push_back("next frame"); });
    }).join();
    app.Frames(1);
    EXPECT_TRUE(app.LogContains("action failed"));
    // Still the two entries from before, so the action behind the failing one was kept back and
    // not run in the same frame.
    EXPECT_EQ(order.size(), 2u);
    app.Frames(1);
    EXPECT_EQ(order.back(), "next frame");
}

TEST(TarvoManagerScreen, CanvasMatchesHeightOnLandscapeAndWidthOnPortrait) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    auto* manager = TarvoManager::Instance();
    ASSERT_NE(manager, nullptr);
    auto* scaler = manager->gameObject()->GetComponent<engine::CanvasScaler>();
    engine::Screen::SetResolution(1920, 1080);
    // The scaler is updated by this explicit call after each change of resolution; 1 matches the
    // height and 0 the width.
    manager->SetCanvasScaler();
    EXPECT_EQ(scaler->matchWidthOrHeight, 1.0f);
    engine::Screen::SetResolution(1080, 1920);
    manager->SetCanvasScaler();
    EXPECT_EQ(scaler->matchWidthOrHeight, 0.0f);
}

TEST(TarvoManagerInspector, PublishesItsReadableValues) {
    engine::testing::TestApp app(OnDevice("fire-tv"));
    PlaceManager({});
    app.Frames(1);
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "deviceType"), "FireTv");
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "IsTV"), "true");
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "DeviceModelName"), "amazon fire tv stick 4k");
    app.SetFramePeriod(0);  // an infinite rate, which FPS reads as the most negative 32-bit integer
    app.Frames(1);
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "FPS"), "-2147483648");
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "CurrentSceneLocation"), "(none)");
    EXPECT_EQ(engine::Inspector::Read("PlayerInfo", "LaunchCount"), "1");
    engine::Inspector::Call("TarvoManager", "RegisterSceneLocation", "MainMenu");
    EXPECT_EQ(engine::Inspector::Read("TarvoManager", "CurrentSceneLocation"), "MainMenu");
}

TEST(TarvoManagerInstance, ATemplateWithoutModulesIsAnErrorNamingItsAsset) {
    engine::testing::TempDirectory assets;
    std::filesystem::create_directories(assets.path() / "templates");
    // The template is valid JSON but has no module list. Instance must still give a manager, and
    // the log must name the file and the key.
    std::ofstream(assets.path() / "templates" / "TarvoManager.json") << R"({"sortingOrder": 100})";
    engine::ApplicationOptions options;
    options.assetsDirectory = assets.path();
    engine::testing::TestApp app(options);
    Tarvo::RegisterSdkContent();
    ASSERT_NE(TarvoManager::Instance(), nullptr);
    EXPECT_TRUE(app.LogContains("templates/TarvoManager.json: \"modules\" is missing or not a list"));
}
