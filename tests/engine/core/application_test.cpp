#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::Application;
using engine::testing::TestApp;

// Writes a preference from inside the quit hook, so the value reaches the disk only if saving
// comes after the hooks.
class QuitWatcher : public engine::Behaviour {
    ENGINE_COMPONENT("QuitWatcher")
public:
    explicit QuitWatcher(enginetest::Journal* journal) : journal_(journal) {}

protected:
    void OnApplicationQuit() override {
        journal_->push_back("OnApplicationQuit");
        engine::PlayerPrefs::SetInt("WrittenOnQuit", 1);
    }

private:
    enginetest::Journal* journal_;
};

TEST(Application, TheQuitPathRaisesQuittingThenRunsQuitHooksThenSavesOnce) {
    engine::testing::TempDirectory data;
    enginetest::Journal journal;
    {
        engine::ApplicationOptions options;
        options.dataDirectory = data.path();
        TestApp app(options);
        engine::GameObject::Create("w")->AddComponent<QuitWatcher>(&journal);
        Application::quitting().Subscribe([&] { journal.push_back("quitting"); });
        // This only records the request. The event and the hooks wait for RunQuitPath, so the
        // journal is still empty here.
        Application::Quit();
        EXPECT_TRUE(app.app().QuitRequested());
        app.Frames(5);  // stepping stops once a quit is requested
        EXPECT_EQ(engine::Time::frameCount(), 0);
        // Two calls here and the application's own teardown must together give one entry of each
        // kind in the journal.
        app.app().RunQuitPath();
        app.app().RunQuitPath();
    }  // and not again on the way out
    EXPECT_EQ(journal, (enginetest::Journal{"quitting", "OnApplicationQuit"}));
    // Opened after the application has ended, so the value has to come from the file and not from
    // memory.
    engine::PreferenceStore reopened(data.path() / "preferences.sqlite3");
    EXPECT_EQ(reopened.GetInt("WrittenOnQuit"), 1);
}

TEST(Application, AnUnusableDataDirectoryIsNamedWithTheReason) {
    engine::testing::TempDirectory data;
    const auto inTheWay = data.path() / "a-file";
    std::ofstream(inTheWay) << "not a directory";
    engine::ApplicationOptions options;
    options.dataDirectory = inTheWay / "data";
    TestApp app(options);
    EXPECT_TRUE(app.LogContains("Could not create the data directory \"" + options.dataDirectory.string() + "\": "));
}

TEST(Application, OpenedUrlsAreRecordedAndLoggedButStayOffTheDesktopByDefault) {
    TestApp app;
    Application::OpenURL("https://example.com/channel");
    EXPECT_EQ(Application::OpenedURLs(), std::vector<std::string>{"https://example.com/channel"});
    EXPECT_TRUE(app.LogContains("Opening URL: https://example.com/channel"));
}

TEST(Application, OnlyWebAddressesAreHandedToTheDesktop) {
    engine::ApplicationOptions options;
    options.openUrlsOnDesktop = true;
    TestApp app(options);
    // Recording is separate from handing over: the refused address still counts among the opened
    // URLs.
    Application::OpenURL("file:///etc/passwd");
    EXPECT_TRUE(app.LogContains("Only web addresses are handed to the desktop"));
    EXPECT_EQ(Application::OpenedURLs().size(), 1u);
}

TEST(Application, TheSeedMakesTheSharedRandomGeneratorRepeat) {
    // Runs a new application for each call and returns 40 numbers, a roll and a unit value in
    // turn. The integer range excludes its upper bound, so the rolls are 3, 4 or 5, while the unit
    // value may reach 1.
    auto draw = [](std::uint64_t seed) {
        engine::ApplicationOptions options;
        options.seed = seed;
        TestApp app(options);
        std::vector<float> values;
        for (int i = 0; i < 20; ++i) {
            const int roll = engine::Random::Range(3, 6);
            EXPECT_GE(roll, 3);
            EXPECT_LT(roll, 6);
            values.push_back(static_cast<float>(roll));
            const float unit = engine::Random::value();
            EXPECT_GE(unit, 0.0f);
            EXPECT_LE(unit, 1.0f);
            values.push_back(unit);
        }
        return values;
    };
    EXPECT_EQ(draw(42), draw(42));
    // One differing number among the 40 is enough for this to hold.
    EXPECT_NE(draw(42), draw(43));
    EXPECT_EQ(engine::Random::Range(5, 5), 5);  // an empty range gives its minimum
}

}  // namespace
