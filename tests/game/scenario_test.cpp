// Whole play-throughs of the game executable, the way a QA script drives it. A restart is
// a second run on the same data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"
#include "game/front_end_data.hpp"

namespace {

// The build directory comes from the environment, with the working directory as the fallback when
// the variable is unset. The null check matters, because a path cannot be built from a null
// pointer.
std::filesystem::path GameBinary() {
    const char* dir = std::getenv("HEXA_TEST_BINARY_DIR");
    return std::filesystem::path(dir ? dir : ".") / "apps" / "hexabrawl" / "hexabrawl";
}

// Runs one script on `data`; returns the lines the driver printed.
std::vector<std::string> Play(const std::filesystem::path& data, const std::string& script) {
    // The script lies beside the data directory, not in it, so the game does not find an
    // unexpected file among its own. For "data" the name is "data-script.txt", and a second run on
    // the same directory overwrites it.
    const auto file = data.parent_path() / (data.filename().string() + "-script.txt");
    // The unnamed stream is closed at the end of this statement, so the script is completely
    // written before the child process starts reading it.
    std::ofstream(file) << script;
    const auto run = engine::testing::RunChild(GameBinary(), {"--offline", "--data-dir", data.string(), "--script", file.string()});
    // A failed run is reported but does not stop here, since the function still has to return a
    // value. The caller then compares whatever lines were printed.
    EXPECT_TRUE(run.Succeeded()) << run.Summary() << "\n" << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Takes the line printed by a `prefs` command and leaves out keys starting with "tarvo_", so tests
// can compare the game's own values as a whole. Each value stays wrapped in its type, such as
// {"int": 0}, so a number stored as the wrong type also fails.
nlohmann::json GameKeys(const std::string& prefsLine) {
    nlohmann::json all = nlohmann::json::parse(prefsLine);
    nlohmann::json game = nlohmann::json::object();
    for (auto& [key, value] : all.items())
        if (key.rfind("tarvo_", 0) != 0) game[key] = value;
    return game;
}

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so a missing build gives this one message
        // and not a series of confusing mismatches.
        ASSERT_TRUE(std::filesystem::exists(GameBinary())) << GameBinary() << ": build the hexabrawl target first";
    }
    // Must stay declared before `data_`, whose initializer calls it; members are initialized in
    // the order they are declared. Both runs within a test share this directory, which is how a
    // restart finds the earlier preferences.
    engine::testing::TempDirectory temp_;
    std::filesystem::path data_ = temp_.path() / "data";
};

// `frames`, `seconds` and `call` print nothing, so the script's two `scene`, two `prefs` and five
// `print` commands give the nine lines. The size is a fatal check because the lines are then read
// by index.
TEST_F(ScenarioTest, FirstRunMainMenuAndHeroSelection) {
    const auto lines = Play(data_, R"(frames 5
scene
prefs
print MainMenuHandler.TotalCoins
call MainMenuHandler.StartGame
frames 2
scene
print BoatSelectionPageHandler.PlayBtn
call BoatSelectionPageHandler.OnClick BTN_RARROW
seconds 0.2
print BoatSelectionPageHandler.countBoat
print BoatSelectionPageHandler.YouTube
print BoatSelectionPageHandler.PlayBtn
prefs
)");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "scene = MainMenu");
    const auto first = GameKeys(lines[1]);
    // The complete set of keys after a first start, read before "StartGame" is called. A key that
    // is added, dropped or changed anywhere in the start-up code has to be reflected here.
    const nlohmann::json expected = {{"SetIntroCounter", {{"int", 0}}},
                                     {"YouTubeLink", {{"string", LoadStoreLinks().videoChannelPage}}},
                                     {"SetMusicVolume", {{"float", 1.0}}},
                                     {"SetSoundVolume", {{"float", 1.0}}},
                                     {"SetVideoCounter", {{"int", 1}}},
                                     {"Car0", {{"int", 0}}},
                                     {"Car1", {{"int", 0}}},
                                     {"Car2", {{"int", 5}}},
                                     {"Car3", {{"int", 7}}},
                                     {"Car4", {{"int", 9}}},
                                     {"Car5", {{"int", 10}}},
                                     {"CarIndex", {{"int", 0}}},
                                     {"CurrentLevel", {{"int", 1}}},
                                     {"TotalUnlockLevels", {{"int", 1}}},
                                     {"YouTube", {{"int", 0}}},
                                     {"HelpPref", {{"int", 0}}},
                                     {"RateCount", {{"int", 0}}},
                                     {"SetPlayerPref", {{"int", 0}}},
                                     {"TotalCoins", {{"int", 1000}}},
                                     {"SerPlayerPref", {{"int", 1}}},
                                     {"RateUs", {{"int", 0}}}};
    EXPECT_EQ(first, expected) << first.dump(2);
    EXPECT_EQ(lines[2], "MainMenuHandler.TotalCoins = 1000");
    EXPECT_EQ(lines[3], "scene = CharacterSelectionNew");
    EXPECT_EQ(lines[4], "BoatSelectionPageHandler.PlayBtn = active");
    // One press of the right arrow moves from hero 0 to hero 1. There the play button, which was
    // active on arrival, gives way to the channel button.
    EXPECT_EQ(lines[5], "BoatSelectionPageHandler.countBoat = 1");
    EXPECT_EQ(lines[6], "BoatSelectionPageHandler.YouTube = active");
    EXPECT_EQ(lines[7], "BoatSelectionPageHandler.PlayBtn = inactive");
    // "Car0" was 0 in the first listing and is -1 after the visit to the hero screen, so that
    // screen writes it and not the start-up.
    EXPECT_EQ(GameKeys(lines[8])["Car0"], nlohmann::json({{"int", -1}}));
}

// Three right-arrow presses lead to hero 3, with a short wait after each. The common part ends
// with a line break, so the commands added to it start on a line of their own.
TEST_F(ScenarioTest, HeroUnlockedByVideoIsLockedAgainAfterARestart) {
    const auto toHeroThree = R"(frames 5
call MainMenuHandler.StartGame
frames 2
call BoatSelectionPageHandler.OnClick BTN_RARROW
seconds 0.1
call BoatSelectionPageHandler.OnClick BTN_RARROW
seconds 0.1
call BoatSelectionPageHandler.OnClick BTN_RARROW
seconds 0.1
)";
    const auto firstRun = Play(data_, std::string(toHeroThree) + R"(call BoatSelectionPageHandler.UnlockAdShip
call BoatSelectionPageHandler.CallDebug
print BoatSelectionPageHandler.PlayBtn
print BoatSelectionPageHandler.BuyCar
)");
    // Comparing the whole output also shows that the unlock and debug calls print nothing among
    // the driver's lines.
    EXPECT_EQ(firstRun, (std::vector<std::string>{"BoatSelectionPageHandler.PlayBtn = active",
                                                  "BoatSelectionPageHandler.BuyCar = inactive"}));

    // "CarIndex" still names hero 3, so the screen opens on it, locked again.
    const auto secondRun = Play(data_, R"(frames 5
call MainMenuHandler.StartGame
frames 2
print BoatSelectionPageHandler.countBoat
print BoatSelectionPageHandler.PlayBtn
print BoatSelectionPageHandler.WatchVideoAndGetcar
print BoatSelectionPageHandler.BuyCar
print BoatSelectionPageHandler.TempUnlockedCars
)");
    // No arrow is pressed in this run, so the 3 comes from the stored preference. The list of
    // temporary unlocks is empty, so the video unlock lasted for one run while the selected hero
    // was kept.
    EXPECT_EQ(secondRun,
              (std::vector<std::string>{
                  "BoatSelectionPageHandler.countBoat = 3", "BoatSelectionPageHandler.PlayBtn = inactive",
                  "BoatSelectionPageHandler.WatchVideoAndGetcar = active", "BoatSelectionPageHandler.BuyCar = active",
                  "BoatSelectionPageHandler.TempUnlockedCars = []"}));
}

// The game over screen asks for an interstitial inside the pacing interval of the one the
// level button showed: the ads module refuses with an error line, the script goes on and
// can check the refusal; only --strict stops at the call.
TEST_F(ScenarioTest, ALostFightRightAfterAnInterstitialRunsOnAndTheRefusalIsInTheLog) {
    const auto script = temp_.path() / "lose.txt";
    std::ofstream(script) << R"(load-scene LevelSelection
seconds 3
call levelSelection.LoadScene 1
frames 30
expect Chartboost.IsShowing true
seconds 10
expect-scene Level1
call CombatDebug.Lose
seconds 1
expect-log "Ad will be allowed to display after"
expect-no-log "Exception: "
)";
    auto play = [&](const std::string& data, bool strict) {
        std::vector<std::string> arguments{"--offline",   "--development", "--device", "android-phone",
                                           "--data-dir",  (temp_.path() / data).string(), "--script",
                                           script.string()};
        if (strict) arguments.push_back("--strict");
        return engine::testing::RunChild(GameBinary(), arguments);
    };
    const auto run = play("data", false);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto strict = play("strict", true);
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_NE(strict.err.find(script.string() + ":8: CombatDebug.Lose logged an error"), std::string::npos)
        << strict.err;
}

}  // namespace
