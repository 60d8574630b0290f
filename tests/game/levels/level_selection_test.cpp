/*
 * Drives the level selection and loading screens through real scene loads and checks what a player
 * would see. A test stores a preference, opens a scene, then calls handlers by name or queues
 * keys, runs frames, and reads back fields, preferences, log lines and recorded analytics events.
 * Choosing a level crosses two scenes: the selection screen writes "CurrentLevel", and "Loading"
 * turns that number into the name of the level scene it brings in. The preference therefore has to
 * be stored before the scene that depends on it is loaded.
 */
#include "game/level_selection.hpp"

#include <gtest/gtest.h>

#include "engine/core/input.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/media/tween.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "game/load_game_script.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

using engine::PlayerPrefs;

class LevelSelectionTest : public LevelFlowTest {
protected:
    // The count is stored before the scene loads, since the page, the locks and the pulsing button
    // are checked straight after opening. Calling it again in one test reopens the screen, so
    // object pointers taken earlier must be looked up again.
    void OpenWith(int unlocked) {
        PlayerPrefs::SetInt("TotalUnlockLevels", unlocked);
        LoadNow("LevelSelection");
    }
};

// The expected pages hold seven levels each, so the page is (unlocked - 1) / 7 in whole numbers: 7
// gives 0, 8 gives 1, 15 gives 2 and 22 gives 3. The rows sit on both sides of those steps and of
// the end of the list. Locks cover unlocked + 1 up to 25, which leaves a single "25" at 24 and
// "none" from 25 on.
TEST_F(LevelSelectionTest, OpensOnThePageOfTheNewestLevelWithEveryLaterLevelLocked) {
    struct Case {
        int unlocked;
        const char* page;
        const char* next;
        const char* prev;
        const char* locked;
    };
    // From 25 on the screen keeps its authored first page.
    for (const Case& c : {Case{1, "0", "active", "inactive", "2-25"}, Case{7, "0", "active", "inactive", "8-25"},
                          Case{8, "1", "active", "active", "9-25"}, Case{15, "2", "active", "active", "16-25"},
                          Case{22, "3", "inactive", "active", "23-25"}, Case{24, "3", "inactive", "active", "25"},
                          Case{25, "0", "active", "inactive", "none"}, Case{26, "0", "active", "inactive", "none"}}) {
        OpenWith(c.unlocked);
        const std::string label = "unlocked " + std::to_string(c.unlocked);
        // The page on screen and the paging counter are separate values and must agree after
        // opening, or the first press of a paging button would start from the wrong page.
        EXPECT_EQ(Field("levelSelection", "PageShown"), c.page) << label;
        EXPECT_EQ(Field("levelSelection", "prevNextCount"), c.page) << label;
        EXPECT_EQ(Field("levelSelection", "BtnNext"), c.next) << label;
        EXPECT_EQ(Field("levelSelection", "BtnPrev"), c.prev) << label;
        EXPECT_EQ(Field("levelSelection", "LockedLevels"), c.locked) << label;
        // The stored count is kept as it is, even at 26, which is one more than the number of
        // levels.
        EXPECT_EQ(Field("levelSelection", "TotalUnlockLevels"), std::to_string(c.unlocked)) << label;
        // Opening the screen always resets the level being played.
        EXPECT_EQ(Pref("CurrentLevel"), 1);
        EXPECT_EQ(Pref("levelselection"), 1);
    }
}

// With one level unlocked the screen opens on page 0, and three steps forward reach page 3, so
// pages full of locked levels can still be browsed. "BtnNext" goes inactive there, which is what
// stops a player from going further. The rest of the test writes the counter directly to reach
// values the buttons do not offer.
TEST_F(LevelSelectionTest, PagingWalksThePagesAndItsButtonsKeepTheIndexInRange) {
    OpenWith(1);
    auto* selection = levelSelection::Instance();
    Call("levelSelection", "CallNextPart");
    EXPECT_TRUE(app_.LogContains("LevelPartOnOff0"));
    EXPECT_EQ(selection->PageShown(), 1);
    Call("levelSelection", "CallNextPart");
    Call("levelSelection", "CallNextPart");
    EXPECT_EQ(selection->PageShown(), 3);
    EXPECT_EQ(Field("levelSelection", "BtnNext"), "inactive");
    EXPECT_EQ(Field("levelSelection", "BtnPrev"), "active");
    Call("levelSelection", "CallPrevPart");
    EXPECT_TRUE(app_.LogContains("LevelPartOnOff2"));
    EXPECT_EQ(selection->PageShown(), 2);
    // An index past the table changes nothing on screen.
    selection->prevNextCount = 7;
    Call("levelSelection", "ValOnOff");
    EXPECT_EQ(selection->PageShown(), 2);
    // Page 4 can be shown when the index is set by hand, although the forward button already stops
    // at 3.
    selection->prevNextCount = 4;
    Call("levelSelection", "ValOnOff");
    EXPECT_EQ(selection->PageShown(), 4);
    // The sixth page is never switched on.
    for (int count = -1; count <= 6; ++count) {
        selection->prevNextCount = count;
        selection->ValOnOff();
        EXPECT_NE(selection->PageShown(), 5);
    }
}

TEST_F(LevelSelectionTest, ALockCoversItsButtonSoTheClickCannotReachIt) {
    OpenWith(2);
    auto* selection = levelSelection::Instance();
    // The list counts from zero, so index 2 is level 3, the first locked one when two are
    // unlocked, and index 1 is level 2, whose lock must be off.
    auto* lock = selection->Levels[2].Get();  // level 3
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->gameObject()->activeSelf());
    EXPECT_TRUE(lock->raycastTarget);
    auto* button = lock->gameObject()->parent()->FindChild("Level3");
    ASSERT_NE(button, nullptr);
    // Drawn after (over) its button.
    const auto& siblings = lock->gameObject()->parent()->children();
    // Later siblings are drawn on top, and the lock also takes raycasts, so a pointer click hits
    // the lock first. Moving the lock before its button in the hierarchy would let the click
    // through.
    EXPECT_GT(std::find(siblings.begin(), siblings.end(), lock->gameObject()),
              std::find(siblings.begin(), siblings.end(), button));
    EXPECT_FALSE(selection->Levels[1]->gameObject()->activeSelf());
}

// A lock over a button stops the pointer but says nothing about keyboard focus, so submit and
// arrow navigation are tested on their own here.
TEST_F(LevelSelectionTest, TheKeyboardCanNeitherReachNorChooseALockedLevel) {
    OpenWith(2);
    auto* events = engine::EventSystem::current();
    ASSERT_NE(events, nullptr);
    auto press = [&](engine::KeyCode key) {
        engine::Input::QueueKeyPress(key);
        app_.Frames(2);
    };
    auto lockedLevelSelected = [&] {
        const auto* selected = events->currentSelectedGameObject();
        // Levels 3 to 25 are the locked ones for the two unlocked levels this test opens with; the
        // range has to change together with that number.
        for (int level = 3; level <= 25; ++level)
            if (selected == engine::GameObject::Find("Level" + std::to_string(level))) return true;
        return false;
    };
    // Return on the lock-covered button of level 3 does nothing.
    events->SetSelectedGameObject(engine::GameObject::Find("Level3"));
    press(engine::KeyCode::Return);
    app_.Frames(1);
    EXPECT_EQ(Scene(), "LevelSelection");
    EXPECT_EQ(Pref("CurrentLevel"), 1);
    // Walking the grid from the newest level never lands on a lock.
    for (auto key : {engine::KeyCode::RightArrow, engine::KeyCode::DownArrow, engine::KeyCode::LeftArrow,
                     engine::KeyCode::UpArrow}) {
        // Focus goes back to level 2 before each arrow, so the result for one direction does not
        // depend on where the previous key led.
        events->SetSelectedGameObject(engine::GameObject::Find("Level2"));
        press(key);
        EXPECT_FALSE(lockedLevelSelected()) << static_cast<int>(key);
    }
    // Once the level opens, the same key press chooses it.
    PlayerPrefs::SetInt("TotalUnlockLevels", 3);
    // Applies the new count to the open screen without reloading it. The same Return press that
    // did nothing before now works, which shows that the lock was what blocked it.
    Call("levelSelection", "CheckUnlockLevels");
    events->SetSelectedGameObject(engine::GameObject::Find("Level3"));
    press(engine::KeyCode::Return);
    FinishSceneChange();
    EXPECT_EQ(Scene(), "Loading");
    EXPECT_EQ(Pref("CurrentLevel"), 3);
}

TEST_F(LevelSelectionTest, ChoosingALevelOffersAnInterstitialThenLoadsItBehindTheLoadingScreen) {
    OpenWith(7);
    Call("levelSelection", "LoadScene", "5");
    // The interstitial is requested before the level is recorded and read back.
    const auto log = engine::Debug::Captured();
    // Gives the position of the first line containing the text. The log is one copied snapshot, so
    // positions from separate calls can be compared. Both lines must be found first: a missing
    // "Current Level5" would yield the end position, and the order check below would still pass.
    auto at = [&](const std::string& text) {
        return std::find_if(log.begin(), log.end(),
                            [&](const engine::LogLine& l) { return l.text.find(text) != std::string::npos; });
    };
    ASSERT_NE(at("Ads module not initialized yet"), log.end());
    ASSERT_NE(at("Current Level5"), log.end());
    EXPECT_LT(at("Ads module not initialized yet"), at("Current Level5"));
    EXPECT_EQ(Count(Sounds(), "Button_Click"), 1);
    FinishSceneChange();
    ASSERT_EQ(Scene(), "Loading");
    EXPECT_EQ(Pref("CurrentLevel"), 5);
    EXPECT_EQ(Field("LoadGameScript", "loadingText"), "Loading 0 %");
    EXPECT_EQ(Field("LoadGameScript", "levelName"), "Level5");
    EXPECT_EQ(Count(Sounds(), "Horn"), 1);
    // The event is already recorded while the loading screen is up. The same count is checked
    // again after the level has come in, so a second report from the level scene would fail the
    // test.
    EXPECT_EQ(Count(Events(), "GameOver OnLevelFail=5"), 1);

    // Two seconds of 0 %, then the held load rises to 0.9 and the level comes in.
    app_.Seconds(1.9);
    EXPECT_EQ(Field("LoadGameScript", "loadingText"), "Loading 0 %");
    EXPECT_EQ(Scene(), "Loading");
    std::vector<int> shown;
    // Text is read before each frame and stored only when the number changes. "Loading " is eight
    // characters long, so the number starts at index 8 and the conversion stops at the space
    // before the percent sign. The limit of 60 frames ends the loop if the level never arrives.
    for (int frame = 0; frame < 60 && Scene() == "Loading"; ++frame) {
        const auto text = Field("LoadGameScript", "loadingText");
        const int percent = std::stoi(text.substr(8));
        if (shown.empty() || shown.back() != percent) shown.push_back(percent);
        app_.Frames(1);
    }
    EXPECT_EQ(Scene(), "Level5");
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // 0.84 is the last value below the threshold: the frame that reads 0.87 lets the level in.
    EXPECT_EQ(shown.back(), 84);
    // The first entry is the 0 left over from the wait, so index 1 is the first step: 0.9 / 30 =
    // 0.03, shown as 3.
    EXPECT_EQ(shown[1], 3);  // one frame of thirty towards 0.9
    // The level scene is reported once per load.
    EXPECT_EQ(Count(Events(), "GameOver OnLevelFail=5"), 1);
}

TEST_F(LevelSelectionTest, TheProgressBarFollowsTheLoadAndActivationWaitsForItsThreshold) {
    PlayerPrefs::SetInt("CurrentLevel", 2);
    LoadNow("Loading");
    auto* script = engine::FindObjectOfType<LoadGameScript>();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->ProgressBar->GetFloat("_Progress"), 0.0f);
    app_.Seconds(2.0);
    ASSERT_NE(script->async, nullptr);
    bool sawHeld = false;
    // Progress is sampled before the frame and compared with the bar after it, because the bar
    // shows the value the load had when the frame began. The script belongs to the loading scene,
    // so it is read again only while that scene is still active.
    while (Scene() == "Loading") {
        const float progress = script->async->progress();
        if (progress < 0.85f) {
            EXPECT_FALSE(script->async->allowSceneActivation);
            sawHeld = true;
        }
        app_.Frames(1);
        if (Scene() == "Loading") {
            EXPECT_FLOAT_EQ(script->ProgressBar->GetFloat("_Progress"), progress);
        }
    }
    // Without this the loop could pass without once having seen the load held below the threshold.
    EXPECT_TRUE(sawHeld);
    EXPECT_EQ(Scene(), "Level2");
}

TEST_F(LevelSelectionTest, LevelsOutsideOneToTwentyFiveAreRefusedAndAnEmptyNameStaysAtZero) {
    // All 25 levels are open, so a refusal can come only from the number being out of range and
    // not from a lock.
    OpenWith(25);
    for (const char* level : {"0", "26", "-3"}) {
        Call("levelSelection", "LoadScene", level);
        app_.Frames(1);
        EXPECT_EQ(Scene(), "LevelSelection") << level;
    }
    EXPECT_TRUE(app_.LogContains("levelSelection: there is no level 26"));
    // The refusal comes before the ad request, so a bad level number does not cost the player an
    // interstitial.
    EXPECT_FALSE(app_.LogContains("Ads module not initialized yet"));

    // A damaged "CurrentLevel" leaves the loading screen at 0 % instead of loading nonsense.
    PlayerPrefs::SetInt("CurrentLevel", 40);
    LoadNow("Loading");
    // Four seconds is well past the two-second wait at 0 %, so a load that was going to start
    // would have shown by now.
    app_.Seconds(4);
    EXPECT_EQ(Scene(), "Loading");
    EXPECT_EQ(Field("LoadGameScript", "loadingText"), "Loading 0 %");
    // The name is shared static state returned by reference, so clearing it here changes what the
    // next call reads.
    LoadGameScript::levelName().clear();
    Call("LoadGameScript", "LoadNextScene");
    app_.Seconds(2);
    EXPECT_EQ(Scene(), "Loading");
}

TEST_F(LevelSelectionTest, TheNewestLevelPulsesAndTheProgressRibbonShowsTheUnlockedCount) {
    OpenWith(5);
    EXPECT_EQ(engine::Tweens::PlayedIds(), std::vector<std::string>{"Level5"});
    auto* button = engine::GameObject::Find("Level5");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->GetComponent<engine::TweenAnimation>()->playing());
    auto* ribbon = engine::FindObjectOfType<ChangeSprite>();
    ASSERT_NE(ribbon, nullptr);
    // The sprite list counts from zero, so five unlocked levels pick entry 4.
    EXPECT_EQ(ribbon->gameObject()->GetComponent<engine::Image>()->sprite, ribbon->mySprite[4]);

    // The history outlives a scene load, so "Level5" from the first opening would otherwise still
    // be listed.
    engine::Tweens::ClearHistory();
    OpenWith(26);
    EXPECT_TRUE(engine::Tweens::PlayedIds().empty());
    ribbon = engine::FindObjectOfType<ChangeSprite>();
    // Outside the sprite list the image keeps its layout.
    EXPECT_EQ(ribbon->gameObject()->GetComponent<engine::Image>()->sprite->texture->name, "level_progress_1");
}

// Despite its name, the "MainMenu" handler leads to the character selection scene, while
// "LevelSelection" stays on this screen.
TEST_F(LevelSelectionTest, BackAndReloadGoWhereTheyShould) {
    OpenWith(3);
    Call("levelSelection", "LevelSelection");
    app_.Frames(1);
    EXPECT_EQ(Scene(), "LevelSelection");
    Call("levelSelection", "MainMenu");
    app_.Frames(1);
    EXPECT_EQ(Scene(), "CharacterSelectionNew");
}

}  // namespace
