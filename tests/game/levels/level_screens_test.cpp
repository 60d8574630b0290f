#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/application.hpp"
#include "engine/core/input.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "game/front_end_data.hpp"
#include "game/game_over_scrn.hpp"
#include "game/level_complete_handler.hpp"
#include "game/level_data.hpp"
#include "platform/combat/enemy_wave_system.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/global_audio_player.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/level.hpp"
#include "platform/combat/ui_manager.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

using engine::PlayerPrefs;

class LevelScreensTest : public LevelFlowTest {
protected:
    // The state a fresh installation has when it reaches its first level.
    void FreshInstallation() {
        StartGameToMainMenu();
        recordingAnalytics->RegisterAgain();
        sdk_test::Calls().clear();
    }
    void Win() {
        Call("CombatDebug", "Win");
        app_.Frames(2);  // the level complete screen starts
    }
    void Lose() {
        Call("CombatDebug", "Lose");
        app_.Frames(1);
    }
    static bool Shown(const char* menu) {
        auto* manager = combat::UIManager::Instance();
        return manager && manager->IsMenuShown(menu);
    }
    static std::vector<int> Rewards() { return LoadLevelFlowData().RewardVal; }
};

TEST_F(LevelScreensTest, CompletingTheNewestLevelPaysUnlocksAndReportsIt) {
    FreshInstallation();
    ASSERT_EQ(Pref("TotalCoins"), 1000);
    ASSERT_EQ(Pref("RateUs"), 0);
    EnterLevel(1);
    Win();
    EXPECT_FALSE(Shown("HUD"));
    EXPECT_FALSE(Shown("TouchScreenControls"));
    EXPECT_EQ(Pref("TotalUnlockLevels"), 2);
    EXPECT_EQ(Pref("RateCount"), 1);
    EXPECT_EQ(Pref("RateUs"), 1);
    // The reward is drawn at random, so its size is worked out from the coins: 1250 coins after
    // the win would mean a reward of 250.
    const int reward = Pref("TotalCoins") - 1000;
    const auto rewards = Rewards();
    // Just the first three entries of the reward table can be drawn, so the search ends there and
    // the table must hold at least three.
    EXPECT_NE(std::find(rewards.begin(), rewards.begin() + 3, reward), rewards.begin() + 3) << reward;
    EXPECT_EQ(Field("LevelCompleteHandler", "Rewards"), std::to_string(reward));
    EXPECT_EQ(Field("LevelCompleteHandler", "TotalCoins"), std::to_string(1000 + reward));
    EXPECT_EQ(Events(), std::vector<std::string>{"LevelFinish level=1"});
    EXPECT_EQ(Count(Sounds(), "levelComplete"), 1);
    EXPECT_TRUE(app_.LogContains("LevelComplete"));
    // Only the chosen hero stands on the screen.
    auto* screen = engine::FindObjectOfType<LevelCompleteHandler>();
    ASSERT_EQ(screen->Characters.size(), 6u);
    // A fresh installation has hero 0 chosen, so that figure alone is active and the other five
    // are hidden.
    for (std::size_t hero = 0; hero < 6; ++hero) EXPECT_EQ(screen->Characters[hero]->activeSelf(), hero == 0);
}

TEST_F(LevelScreensTest, ReplayingAnOlderLevelPaysButNeitherUnlocksNorReports) {
    // With six levels unlocked, level 3 is not the newest, so winning it must leave the count
    // alone.
    PlayerPrefs::SetInt("TotalUnlockLevels", 6);
    PlayerPrefs::SetInt("TotalCoins", 40);
    PlayerPrefs::SetInt("RateUs", 50);
    PlayerPrefs::SetInt("CarIndex", 4);
    EnterLevel(3);
    Win();
    EXPECT_EQ(Pref("TotalUnlockLevels"), 6);
    EXPECT_GT(Pref("TotalCoins"), 40);
    EXPECT_EQ(Pref("RateUs"), 50);  // the prompt is never counted past 50
    EXPECT_TRUE(Events().empty());
    auto* screen = engine::FindObjectOfType<LevelCompleteHandler>();
    EXPECT_TRUE(screen->Characters[4]->activeSelf());
}

TEST_F(LevelScreensTest, CompletingLevelTwentyFiveAsTheNewestRaisesTheCountTo26) {
    // The newest level is the one whose number equals the unlocked count, so winning level 25
    // moves the count from 25 to 26.
    PlayerPrefs::SetInt("TotalUnlockLevels", 25);
    EnterLevel(25);
    Win();
    EXPECT_EQ(Pref("TotalUnlockLevels"), 26);
    EXPECT_EQ(Events(), std::vector<std::string>{"LevelFinish level=25"});
}

TEST_F(LevelScreensTest, TheRewardIsDrawnFromTheSeededGenerator) {
    std::vector<int> rewards;
    for (int round = 0; round < 12; ++round) {
        // Coins go back to zero in each round, so the total after the win is that round's reward.
        PlayerPrefs::SetInt("TotalCoins", 0);
        EnterLevel(2);
        Win();
        rewards.push_back(Pref("TotalCoins"));
    }
    const auto values = Rewards();
    for (int reward : rewards) EXPECT_NE(std::find(values.begin(), values.begin() + 3, reward), values.begin() + 3);
    // Twelve draws from three values show more than one of them.
    EXPECT_NE(std::count(rewards.begin(), rewards.end(), rewards.front()), 12);
}

TEST_F(LevelScreensTest, LevelCompleteHomeLeadsToTheHeroSelectionWithoutTheInterface) {
    EnterLevel(1);
    Win();
    // This button is logged but must not leave the level, even after more than the usual pause.
    Call("LevelCompleteHandler", "OnClick", "BTN_MOREGAMES");
    app_.Seconds(0.2);
    EXPECT_EQ(Scene(), "Level1");
    EXPECT_TRUE(app_.LogContains("BTN_MOREGAMES"));
    // Earlier steps may have added clicks to the history, so the later check compares against this
    // reading.
    const int clicks = Count(Sounds(), "Button_Click");
    Call("LevelCompleteHandler", "OnClick", "BTN_HOME");
    app_.Frames(1);
    EXPECT_EQ(Scene(), "Level1");  // after a short pause
    app_.Seconds(0.1);
    EXPECT_EQ(Scene(), "CharacterSelectionNew");
    EXPECT_EQ(engine::GameObject::Find("UI(Clone)"), nullptr);
    EXPECT_TRUE(app_.LogContains("Home"));
    EXPECT_GE(Count(Sounds(), "Button_Click"), clicks + 1);
}

TEST_F(LevelScreensTest, GameOverRequestsAnInterstitialAndReportsTheDefeat) {
    EnterLevel(4);
    EXPECT_EQ(Count(Events(), "GameOver OnLevelFail=4"), 0);
    Lose();
    EXPECT_TRUE(Shown("GameOver"));
    // The log is taken once, so both searches return positions in the same list and can be
    // compared.
    const auto log = engine::Debug::Captured();
    auto at = [&](const std::string& text) {
        return std::find_if(log.begin(), log.end(), [&](const engine::LogLine& l) { return l.text == text; });
    };
    // Both lines must be found before their order means anything, because a missing one would give
    // the end position.
    ASSERT_NE(at("GameOver"), log.end());
    ASSERT_NE(at("Level failed called"), log.end());
    EXPECT_LT(at("GameOver"), at("Level failed called"));
    EXPECT_TRUE(std::any_of(at("GameOver"), at("Level failed called"), [](const engine::LogLine& l) {
        return l.text.find("Ads module not initialized yet") != std::string::npos;
    }));
    EXPECT_EQ(Count(Events(), "GameOver OnLevelFail=4"), 1);
    // A restart and a second defeat report again.
    Call("GameOverScrn", "RestartLevel");
    // The restart comes a second after it is asked for, so 1.1 s is just enough to see the level
    // loaded again.
    app_.Seconds(1.1);
    EXPECT_EQ(Scene(), "Level4");
    Lose();
    EXPECT_EQ(Count(Events(), "GameOver OnLevelFail=4"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("TotalUnlockLevels"), 0);  // leaving a lost level writes nothing
}

TEST_F(LevelScreensTest, OnePunchRestartsOnceAfterASecondAndFurtherStrikesWait) {
    EnterLevel(2);
    Lose();
    int loads = 0;
    const auto token = engine::SceneManager::sceneLoaded().Subscribe([&](const std::string&) { ++loads; });
    // Emptied so that the list below can be compared exactly and holds the restart's sound alone.
    combat::GlobalAudioPlayer::ClearHistory();
    combat::InputManager::RaiseAction(combat::INPUTACTION::PUNCH);
    EXPECT_EQ(Field("GameOverScrn", "restartInProgress"), "true");
    EXPECT_EQ(combat::GlobalAudioPlayer::History(), std::vector<std::string>{"ButtonStart"});
    // The strikes at 0.4 s must neither add a restart nor delay the first. At 0.9 s nothing has
    // loaded and at 1.1 s one load has happened; a timer started again by a strike would have run
    // until 1.4 s.
    app_.Seconds(0.4);
    combat::InputManager::RaiseAction(combat::INPUTACTION::KICK);
    engine::Input::QueueKeyPress(engine::KeyCode::J);
    Call("GameOverScrn", "BtnRestart");
    app_.Seconds(0.5);
    EXPECT_EQ(loads, 0);
    app_.Seconds(0.2);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Scene(), "Level2");
    // Two more seconds give a second restart, had one been queued, the time to show itself.
    app_.Seconds(2);
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(Shown("GameOver"));
    EXPECT_EQ(Count(combat::GlobalAudioPlayer::History(), "ButtonStart"), 1);
    // Movement is not a restart.
    Lose();
    combat::InputManager::RaiseAction(combat::INPUTACTION::LEFT);
    EXPECT_EQ(Field("GameOverScrn", "restartInProgress"), "false");
    // The subscriber refers to the local counter, so it has to be removed before the test returns.
    engine::SceneManager::sceneLoaded().Unsubscribe(token);
}

TEST_F(LevelScreensTest, TheGameOverLabelPingPongsThroughItsColoursAtItsSpeed) {
    EnterLevel(1);
    Lose();
    auto* screen = engine::FindObjectOfType<GameOverScrn>();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->text, nullptr);
    EXPECT_FLOAT_EQ(screen->speed, 3.5f);
    // Forty frames cover more than one cycle of 2 / 3.5 seconds, both ways through the gradient.
    for (int frame = 0; frame < 40; ++frame) {
        app_.Frames(1);
        // The phase runs from 0 to 2 and is folded into a position that rises to 1 and falls back:
        // phases 0.5 and 1.5 both give 0.5, and 1 gives the far end. Forty frames cover 0.67 s x
        // 3.5 = 2.3, more than a full cycle.
        const double phase = std::fmod(static_cast<double>(engine::Time::time()) * screen->speed, 2.0);
        const auto expected = screen->ColorTransition.Evaluate(static_cast<float>(1.0 - std::fabs(phase - 1.0)));
        const auto shown = screen->text->color;
        EXPECT_NEAR(shown.r, expected.r, 1e-3) << frame;
        EXPECT_NEAR(shown.g, expected.g, 1e-3) << frame;
        EXPECT_NEAR(shown.b, expected.b, 1e-3) << frame;
    }
}

TEST_F(LevelScreensTest, GameOverHomeGoesToTheMainMenu) {
    EnterLevel(1);
    Lose();
    Call("GameOverScrn", "Home");
    app_.Frames(1);
    EXPECT_EQ(Scene(), "MainMenu");
    // The fight's interface must be gone as well, or it would lie over the main menu.
    EXPECT_EQ(engine::GameObject::Find("UI(Clone)"), nullptr);
}

TEST_F(LevelScreensTest, PauseFreezesTheFightAndHomeRunsTheMenuAtNormalSpeed) {
    EnterLevel(1);
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");
    app_.Seconds(2);
    Call("PausePanel", "PausePanelObjectSetActiveTrue");
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "active");
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    // Frames go on while the game is paused, but at time scale 0 they add nothing, so the two
    // readings can be compared exactly.
    const float gameTime = engine::Time::time();
    app_.Seconds(1);
    EXPECT_EQ(engine::Time::time(), gameTime);
    Call("PausePanel", "PausePanelObjectSetActiveFalse");
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");

    // Paused a second time, so that Home is pressed at time scale 0 and has to bring back the
    // normal speed itself.
    Call("PausePanel", "PausePanelObjectSetActiveTrue");
    Call("PausePanel", "BtnMoreGames");
    ASSERT_FALSE(engine::Application::OpenedURLs().empty());
    EXPECT_EQ(engine::Application::OpenedURLs().back(), LoadStoreLinks().gameStorePage);
    EXPECT_TRUE(app_.LogContains("CallMoreGames"));
    EXPECT_EQ(Scene(), "Level1");
    Call("PausePanel", "BtnHome");
    EXPECT_TRUE(app_.LogContains("MainMenu"));
    app_.Frames(1);
    EXPECT_EQ(Scene(), "MainMenu");
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // The menu's own timers run: game time moves again.
    const float menuTime = engine::Time::time();
    app_.Seconds(1);
    // The margin of 0.1 s allows for the frame in which the measuring starts or ends.
    EXPECT_GT(engine::Time::time(), menuTime + 0.9f);
}

TEST_F(LevelScreensTest, PauseRestartReloadsTheLevelAtNormalSpeed) {
    EnterLevel(3);
    // The restart is asked for from within the pause, so the reloaded level has to undo both the
    // time scale and the open panel.
    Call("PausePanel", "PausePanelObjectSetActiveTrue");
    Call("PausePanel", "BtnRestart");
    EXPECT_TRUE(app_.LogContains("Level Level3"));
    app_.Frames(2);
    EXPECT_EQ(Scene(), "Level3");
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);  // the level's start-up restores it
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");

    // A damaged level number leaves the level as it is.
    PlayerPrefs::SetInt("CurrentLevel", 99);
    Call("PausePanel", "BtnRestart");
    app_.Frames(2);
    EXPECT_EQ(Scene(), "Level3");
    EXPECT_NE(engine::GameObject::Find("UI(Clone)"), nullptr);
}

TEST_F(LevelScreensTest, TheLevelSpawnsTheChosenHeroAndNamesItOnTheHud) {
    // Set before the level is entered, because the hero is spawned while the level starts.
    PlayerPrefs::SetInt("CarIndex", 2);
    EnterLevel(1);
    auto* waves = combat::EnemyWaveSystem::Instance();
    ASSERT_NE(waves->Player(), nullptr);
    EXPECT_EQ(waves->Player()->look, "Hero2");
    auto* bar = combat::UIManager::Instance()->Menu("HUD")->GetComponent<combat::HealthBar>();
    // Ensures that there is a name for each of the six heroes before one is read by index.
    ASSERT_EQ(bar->PlayerNames.size(), 6u);
    EXPECT_EQ(bar->nameLabel->text, bar->PlayerNames[2]);
    // Two empty texts would also pass the comparison above, so the name itself must not be empty.
    EXPECT_FALSE(bar->PlayerNames[2].empty());
}

}  // namespace
