/*
 * Lets the game play itself from the first screen through three levels and checks its log and
 * stored progress.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "game/autoplay.hpp"
#include "platform/combat/autopilot.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

class AutoplayTest : public LevelFlowTest {
protected:
    // The autopilot switch is global, so it is turned off here even when a test stops early.
    ~AutoplayTest() override { combat::Autopilot::SetEnabled(false); }
};

TEST_F(AutoplayTest, PlaysFromTheFirstScreenThroughThreeLevelsThenQuits) {
    std::ostringstream out;
    SetAutoplayOutput(out);
    EnableAutoplay(3);
    app_.world().LoadSceneNow("Video");
    // Gives up after 30 minutes of game time, so a stuck run fails instead of hanging.
    for (int minute = 0; minute < 30 && !app_.app().QuitRequested(); ++minute) app_.Seconds(60);
    // Restored before the assertions, because the stream is local and must not be written to after
    // the test.
    SetAutoplayOutput(std::cout);

    const std::string log = out.str();
    ASSERT_TRUE(app_.app().QuitRequested()) << log;
    EXPECT_NE(log.find("autoplay: scene MainMenu"), std::string::npos) << log;
    EXPECT_NE(log.find("autoplay: scene CharacterSelectionNew"), std::string::npos) << log;
    EXPECT_NE(log.find("autoplay: scene LevelSelection"), std::string::npos) << log;
    EXPECT_NE(log.find("autoplay: scene Loading"), std::string::npos) << log;
    for (const char* level : {"Level1 complete", "Level2 complete", "Level3 complete", "done: 3 levels complete"})
        EXPECT_NE(log.find(level), std::string::npos) << level << "\n" << log;
    EXPECT_EQ(Pref("TotalUnlockLevels"), 4);
    EXPECT_EQ(Pref("RateCount"), 3);
    EXPECT_GT(Pref("TotalCoins"), 1000);
}

}  // namespace
