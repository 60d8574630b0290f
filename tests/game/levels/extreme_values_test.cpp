// Stored counters hold whatever an earlier build, a damaged store or a player's editing left:
// the screens that add to them hold at the ends of the 32-bit range instead of overflowing.
#include <gtest/gtest.h>

#include <climits>

#include "tests/game/levels/level_test_support.hpp"

namespace {

using engine::PlayerPrefs;

class ExtremeValuesTest : public LevelFlowTest {};

TEST_F(ExtremeValuesTest, CountersAtTheEndsOfTheirRangeSaturateThroughTheScreens) {
    StartGameToMainMenu();

    // The level complete screen counts a completion and unlocks the next level.
    PlayerPrefs::SetInt("RateCount", INT_MAX);
    EnterLevel(1);
    PlayerPrefs::SetInt("CurrentLevel", INT_MAX);
    PlayerPrefs::SetInt("TotalUnlockLevels", INT_MAX);
    Call("CombatDebug", "Win");
    app_.Frames(2);
    EXPECT_EQ(Pref("RateCount"), INT_MAX);
    EXPECT_EQ(Pref("TotalUnlockLevels"), INT_MAX);

    // The level selection and its progress displays read the unlocked count.
    for (const int unlocked : {INT_MIN, -1, 0, INT_MAX}) {
        SCOPED_TRACE(unlocked);
        PlayerPrefs::SetInt("TotalUnlockLevels", unlocked);
        LoadNow("LevelSelection");
        app_.Frames(2);
        EXPECT_EQ(Scene(), "LevelSelection");
    }

    // The hero selection takes one video credit off the browsed hero.
    PlayerPrefs::SetInt("Car0", INT_MIN);
    PlayerPrefs::SetInt("CarIndex", 0);
    LoadNow("CharacterSelectionNew");
    Call("BoatSelectionPageHandler", "WatchVideo");
    EXPECT_EQ(Pref("Car0"), INT_MIN);
}

}  // namespace
