// The SDK's two dialogs in the game, as a tester drives them on a phone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/gamepad.hpp"
#include "engine/core/host_window.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/driver/driver.hpp"
#include "engine/java/java_value.hpp"
#include "engine/render/gamepad_bridge.hpp"
#include "game/game_setup.hpp"
#include "platform/android/native_library.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/input_manager.hpp"
#include "sdk/ads/ads_core.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class DialogsTest : public GameTest {
protected:
    DialogsTest() : GameTest(engine::testing::OnDevice("android-phone")) {}
    void PressEscape(int framesAfter) {
        engine::Input::QueueKeyPress(engine::KeyCode::Escape);
        app_.Frames(framesAfter);
    }
};

TEST_F(DialogsTest, EscapeAnswersTheInGameDialogAndNotTheScreenUnderIt) {
    StartGameToMainMenu();
    Call("MainMenuHandler", "StartGame");
    FinishSceneChange();
    ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");

    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(2);
    EXPECT_EQ(Field("Dialogbox", "Open"), "1");
    PressEscape(2);
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "CANCEL");
    EXPECT_EQ(Field("Dialogbox", "Open"), "0");
    app_.Seconds(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");

    // With the dialog gone the screen has its back key again.
    PressEscape(1);
    app_.Seconds(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
}

TEST_F(DialogsTest, TheNativeDialogsAnswerReachesTheLog) {
    StartGameToMainMenu();
    Call("DialogBox", "Show", "Rate? Yes No");
    app_.Frames(2);
    EXPECT_FALSE(app_.LogContains("Hi From Java"));
    EXPECT_THROW(engine::Inspector::Call("NativeLibrary", "PressDialogButton", std::string("Maybe")),
                 std::invalid_argument);
    Call("NativeLibrary", "PressDialogButton", "Yes");
    EXPECT_TRUE(app_.LogContains("Hi From Java Yes"));
    EXPECT_THROW(engine::Inspector::Call("NativeLibrary", "PressDialogButton", std::string("Yes")),
                 std::invalid_argument);
}

TEST_F(DialogsTest, ThePlatformsDialogInFrontTakesTheBackKeyBeforeAnInGameOneOpenedUnderIt) {
    StartGameToMainMenu();
    Call("DialogBox", "Show", "Rate? Yes No");
    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(2);
    PressEscape(2);
    EXPECT_THROW(engine::Inspector::Call("NativeLibrary", "PressDialogButton", std::string("No")),
                 std::invalid_argument);  // the key answered it
    platform::android::NativeLibrary::WaitUntilIdle();
    EXPECT_TRUE(app_.LogContains("Hi From Java No"));
    EXPECT_EQ(Field("Dialogbox", "Open"), "1");
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "NONE");
    PressEscape(2);
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "CANCEL");
}

// A dialog opened during a fight has the keys and the controller to itself; the fight gets
// them back once it is answered, without a press held across it.
class DialogsInFightTest : public DialogsTest {
protected:
    using INPUTACTION = combat::INPUTACTION;

    void SetUp() override {
        std::string error;
        pads_ = engine::render::GamepadBridge::Start(app_.app(), {}, error);
        ASSERT_TRUE(pads_) << error;
        StartGameToMainMenu();
        engine::PlayerPrefs::SetInt("CurrentLevel", 1);
        LoadNow("Level1");
        app_.Seconds(1);
        ASSERT_EQ(Paused(), "inactive");
        token_ = combat::InputManager::onCombatInputEvent().Subscribe(
            [this](INPUTACTION action) { actions_.push_back(action); });
    }
    void TearDown() override {
        combat::InputManager::onCombatInputEvent().Unsubscribe(token_);
        pads_.reset();
    }

    // Runs driver lines, as a QA script would.
    void Script(const std::string& lines) {
        std::ostringstream out, errors;
        engine::Driver driver(app_.app(), out, errors);
        std::istringstream script(lines);
        ASSERT_EQ(driver.Run(script, "dialog-in-fight"), 0) << errors.str();
    }
    void Pad(engine::GamepadButton button, bool down) {
        std::string error;
        ASSERT_TRUE(pads_->SetVirtualButton(button, down, error)) << error;
        app_.Frames(1);
    }
    // The fight's actions raised since the last look.
    std::vector<INPUTACTION> TakeActions() { return std::exchange(actions_, {}); }
    static bool Walking() {
        const auto direction = combat::InputManager::MoveDirection();
        return direction.x != 0 || direction.y != 0;
    }
    static std::string Paused() { return Field("PausePanel", "PausePanelObject"); }

    // Where every fighter stands and how much health each has left, and the fight's clock.
    struct FightState {
        std::vector<engine::Vector2> positions;
        std::vector<float> health;
        double gameTime = 0;
        bool operator==(const FightState&) const = default;
    };
    static FightState Fight() {
        FightState state;
        for (const auto* fighter : combat::Fighter::All()) {
            state.positions.push_back(fighter->FloorPosition());
            const auto* health = fighter->gameObject()->GetComponent<combat::HealthSystem>();
            state.health.push_back(health ? health->currentHealth : -1);
        }
        state.gameTime = engine::Time::timeAsDouble();
        return state;
    }
    // The enemies are on and at the player: a fight that runs on would move or hurt someone.
    void UntilEnemiesFight() {
        app_.Seconds(3);
        ASSERT_GT(combat::Fighter::All().size(), 1u);
    }

    std::unique_ptr<engine::render::GamepadBridge> pads_;
    std::vector<INPUTACTION> actions_;
    engine::SubscriptionToken token_ = 0;
};

TEST_F(DialogsInFightTest, KeysGoToTheInGameDialogAndBackToTheFightOnceAnswered) {
    Script(R"(call Dialogbox.Show "Leave the fight?" Leave Stay
frames 2
key J
key K
key RightArrow 10
key W 10
frames 2
expect Dialogbox.Open 1
expect PausePanel.PausePanelObject inactive
)");
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});
    EXPECT_FALSE(Walking());

    // Held through the answer: the arrow neither walks nor strikes until it is pressed again.
    engine::Input::QueueKeyDown(engine::KeyCode::RightArrow);
    app_.Frames(2);
    EXPECT_FALSE(Walking());
    // The arrow moved the dialog's focus to Cancel, not the fighter.
    Script(R"(key Return
frames 3
expect Dialogbox.Open 0
expect Dialogbox.LastAnswer CANCEL
)");
    app_.Frames(5);
    EXPECT_FALSE(Walking());
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});
    engine::Input::QueueKeyUp(engine::KeyCode::RightArrow);
    app_.Frames(1);
    engine::Input::QueueKeyDown(engine::KeyCode::RightArrow);
    app_.Frames(2);
    EXPECT_TRUE(Walking());
    engine::Input::QueueKeyUp(engine::KeyCode::RightArrow);
    Script("frames 2\nkey J\nframes 1\n");
    EXPECT_EQ(TakeActions(), (std::vector<INPUTACTION>{INPUTACTION::RIGHT, INPUTACTION::PUNCH}));

    // Escape answers the dialog and does not also pause the fight.
    Script(R"(call Dialogbox.Show "Leave the fight?" Leave Stay
frames 2
key Escape
frames 3
expect Dialogbox.LastAnswer CANCEL
expect PausePanel.PausePanelObject inactive
key Escape
frames 1
expect PausePanel.PausePanelObject active
)");
}

TEST_F(DialogsInFightTest, TheControllerGoesToTheInGameDialogAndAHeldButtonDoesNotStrikeAfterIt) {
    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(2);
    for (auto button : {engine::GamepadButton::X, engine::GamepadButton::Y, engine::GamepadButton::Start,
                        engine::GamepadButton::DPadUp}) {
        Pad(button, true);
        EXPECT_FALSE(Walking());
        Pad(button, false);
    }
    EXPECT_EQ(Paused(), "inactive");
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});

    // A answers the focused OK and, held on, punches nothing.
    Pad(engine::GamepadButton::A, true);
    app_.Frames(3);
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "OK");
    EXPECT_EQ(Field("Dialogbox", "Open"), "0");
    Pad(engine::GamepadButton::A, false);
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});

    // B cancels a dialog rather than kicking under it.
    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(2);
    Pad(engine::GamepadButton::B, true);
    app_.Frames(3);
    Pad(engine::GamepadButton::B, false);
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "CANCEL");
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});

    Pad(engine::GamepadButton::A, true);
    Pad(engine::GamepadButton::A, false);
    Pad(engine::GamepadButton::Start, true);
    Pad(engine::GamepadButton::Start, false);
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{INPUTACTION::PUNCH});
    EXPECT_EQ(Paused(), "active");
}

TEST_F(DialogsInFightTest, ThePlatformsDialogHoldsTheFightsInputUntilAnswered) {
    UntilEnemiesFight();
    Call("DialogBox", "Show", "Rate? Yes No");
    app_.Frames(2);
    const auto held = Fight();
    Script("key J\nkey LeftArrow 5\nframes 120\n");
    Pad(engine::GamepadButton::Start, true);
    Pad(engine::GamepadButton::Start, false);
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{});
    EXPECT_EQ(Paused(), "inactive");
    EXPECT_EQ(Fight(), held);
    Call("NativeLibrary", "PressDialogButton", "Yes");
    app_.Frames(2);
    Script("key K\nframes 1\n");
    EXPECT_EQ(TakeActions(), std::vector<INPUTACTION>{INPUTACTION::KICK});
    EXPECT_GT(Fight().gameTime, held.gameTime);
}

TEST_F(DialogsInFightTest, TheFightHoldsStillWhileADialogIsUpAndGoesOnWhereItWas) {
    UntilEnemiesFight();
    Script("call Dialogbox.Show \"Leave the fight?\" Leave Stay\nframes 2\n");
    const auto held = Fight();
    Script(R"(key RightArrow 30
key J
frames 300
expect Dialogbox.Open 1
)");
    EXPECT_EQ(Fight(), held);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);  // the level's own scale, kept for after

    Script("key Return\nframes 3\nexpect Dialogbox.Open 0\n");
    app_.Seconds(1);
    const auto after = Fight();
    EXPECT_NEAR(after.gameTime, held.gameTime + 1, 0.1);
    EXPECT_TRUE(after.positions != held.positions || after.health != held.health);
    EXPECT_FALSE(engine::Time::gameTimeHeld());
}

TEST_F(DialogsInFightTest, ADialogOverThePauseMenuLeavesTheFightPausedOnceAnswered) {
    UntilEnemiesFight();
    Pad(engine::GamepadButton::Start, true);
    Pad(engine::GamepadButton::Start, false);
    ASSERT_EQ(Paused(), "active");
    const auto paused = Fight();
    Script(R"(call Dialogbox.Show "Leave the fight?" Leave Stay
frames 60
key Escape
frames 3
expect Dialogbox.LastAnswer CANCEL
expect Dialogbox.Open 0
expect PausePanel.PausePanelObject active
frames 60
)");
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_EQ(Fight(), paused);

    // The window losing focus under a dialog pauses the fight, and answering it does not resume.
    Pad(engine::GamepadButton::Start, true);
    Pad(engine::GamepadButton::Start, false);
    ASSERT_EQ(Paused(), "inactive");
    Script("call Dialogbox.Show \"Leave the fight?\" Leave Stay\nframes 2\n");
    engine::HostWindow::ReportFocus(false);
    app_.Frames(2);
    engine::HostWindow::ReportFocus(true);
    Script("frames 2\nkey Return\nframes 3\nexpect Dialogbox.Open 0\nexpect PausePanel.PausePanelObject active\n");
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);

    Pad(engine::GamepadButton::Start, true);
    Pad(engine::GamepadButton::Start, false);
    EXPECT_EQ(Paused(), "inactive");
    const auto resumed = Fight();
    app_.Seconds(1);
    EXPECT_NEAR(Fight().gameTime, resumed.gameTime + 1, 0.1);
}

TEST_F(DialogsInFightTest, AnAdvertOverTheFightHoldsItAndStillEndsOnItsOwnTime) {
    using Tarvo::Core::Modules::Ads_Core;
    UntilEnemiesFight();
    ASSERT_TRUE(Ads_Core::IsInterstitialReady());
    bool ended = false;
    Ads_Core::ShowInterstitial([&ended] { ended = true; });
    app_.Frames(2);
    ASSERT_TRUE(engine::Time::gameTimeHeld());
    const auto held = Fight();
    app_.Seconds(3);
    EXPECT_EQ(Fight(), held);
    EXPECT_FALSE(ended);
    // The headless advert closes itself after its real-time length; game time does not count.
    app_.Seconds(4);
    EXPECT_TRUE(ended);
    app_.Seconds(1);
    EXPECT_FALSE(engine::Time::gameTimeHeld());
    EXPECT_GT(Fight().gameTime, held.gameTime + 0.9);
}

class DialogsOffAndroidTest : public GameTest {
protected:
    DialogsOffAndroidTest() : GameTest(engine::testing::OnDevice("windows")) {}
};

TEST_F(DialogsOffAndroidTest, TheNativeDialogFailsTheCallAndTheGamePlaysOn) {
    StartGameToMainMenu();
    EXPECT_THROW(engine::Inspector::Call("DialogBox", "Show", std::string("Rate? Yes No")),
                 engine::java::JavaException);
    EXPECT_FALSE(engine::Inspector::HasType("NativeLibrary"));
    app_.Frames(2);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
}

}  // namespace
