// The game played with a controller: SDL's virtual one, through the same controller support
// a window's run starts, so no device is needed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/gamepad.hpp"
#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/gamepad_bridge.hpp"
#include "engine/ui/event_system.hpp"
#include "game/key_hint.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using engine::GamepadAxis;
using engine::GamepadButton;

class GamepadTest : public GameTest {
protected:
    void SetUp() override {
        std::string error;
        pads_ = engine::render::GamepadBridge::Start(app_.app(), {}, error);
        ASSERT_TRUE(pads_) << error;
    }
    void TearDown() override { pads_.reset(); }

    // Down for one frame, then up for the next.
    void Press(GamepadButton button) {
        Hold(button, true);
        app_.Frames(1);
        Hold(button, false);
        app_.Frames(1);
    }
    void Hold(GamepadButton button, bool down) {
        std::string error;
        ASSERT_TRUE(pads_->SetVirtualButton(button, down, error)) << error;
    }
    void Stick(float x) {
        std::string error;
        ASSERT_TRUE(pads_->SetVirtualAxis(GamepadAxis::LeftX, x, error)) << error;
    }
    static std::string Scene() { return engine::SceneManager::ActiveSceneName(); }
    static std::string Paused() { return Field("PausePanel", "PausePanelObject"); }

    void IntoFirstFight() {
        StartGameToMainMenu();
        FromMainMenuIntoFirstFight();
    }
    // From the main menu into the first level with the controller alone.
    void FromMainMenuIntoFirstFight() {
        Press(GamepadButton::A);  // PLAY has the focus
        FinishSceneChange();
        ASSERT_EQ(Scene(), "CharacterSelectionNew");
        Press(GamepadButton::A);
        FinishSceneChange();
        ASSERT_EQ(Scene(), "LevelSelection");
        Press(GamepadButton::A);
        app_.Seconds(6);
        ASSERT_EQ(Scene(), "Level1");
    }

    std::unique_ptr<engine::render::GamepadBridge> pads_;
};

TEST_F(GamepadTest, TheControllerWalksTheMenusIntoAFightAndStartPausesIt) {
    StartGameToMainMenu();
    Hold(GamepadButton::A, false);  // plugs the virtual controller in
    app_.Frames(1);
    Call("MainMenuHandler", "CallSettingPanel");
    app_.Frames(2);
    EXPECT_EQ(Field("SettingsPanel", "Controller"), "Hexabrawl virtual controller");
    Press(GamepadButton::B);  // closes the panel as Escape does
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");
    Press(GamepadButton::A);
    FinishSceneChange();
    ASSERT_EQ(Scene(), "CharacterSelectionNew");
    // The d-pad moves as the arrows do; B goes back as Escape does.
    const auto focus = [] {
        const auto* selected = engine::EventSystem::current()->currentSelectedGameObject();
        return selected ? selected->name() : std::string("(none)");
    };
    app_.Seconds(1);
    const std::string first = focus();
    const std::string firstHero = Field("BoatSelectionPageHandler", "countBoat");
    Press(GamepadButton::DPadRight);
    app_.Seconds(0.2);
    EXPECT_TRUE(focus() != first || Field("BoatSelectionPageHandler", "countBoat") != firstHero);
    Press(GamepadButton::B);
    FinishSceneChange();
    ASSERT_EQ(Scene(), "MainMenu");
    FromMainMenuIntoFirstFight();

    // In a fight B kicks instead of going back; Start pauses and resumes.
    Press(GamepadButton::B);
    EXPECT_EQ(Paused(), "inactive");
    Press(GamepadButton::Start);
    EXPECT_EQ(Paused(), "active");
    Press(GamepadButton::Start);
    EXPECT_EQ(Paused(), "inactive");
}

TEST_F(GamepadTest, PunchesLandTheHintShowsTheButtonsAndAHitRumbles) {
    IntoFirstFight();
    bool enemyHit = false;
    const auto token = combat::HealthSystem::onHealthChange().Subscribe([&](engine::GameObject* object, float fraction) {
        const auto* fighter = object ? object->GetComponent<combat::Fighter>() : nullptr;
        if (fighter && fighter->team == combat::Team::Enemy && fraction < 1) enemyHit = true;
    });
    auto* hint = engine::GameObject::Find("KeyHint");
    ASSERT_NE(hint, nullptr);
    app_.Frames(1);
    EXPECT_EQ(hint->GetComponent<engine::Text>()->text, KeyHint::kController);  // the menus were played with it
    engine::Input::QueueKeyPress(engine::KeyCode::K);
    app_.Frames(2);
    EXPECT_EQ(hint->GetComponent<engine::Text>()->text, KeyHint::kKeys);
    // Walk at the enemies and punch until one lands.
    Stick(1);
    for (int tries = 0; tries < 40 && !enemyHit; ++tries) {
        Press(GamepadButton::X);
        app_.Seconds(0.2);
    }
    Stick(0);
    combat::HealthSystem::onHealthChange().Unsubscribe(token);
    EXPECT_TRUE(enemyHit);
    EXPECT_EQ(hint->GetComponent<engine::Text>()->text, KeyHint::kController);
    // Standing still among them, the player is hit before long.
    for (int seconds = 0; seconds < 20 && pads_->virtualRumbles() == 0; ++seconds) app_.Seconds(1);
    EXPECT_GT(pads_->virtualRumbles(), 0);
}

TEST_F(GamepadTest, AControllerThatGoesAwayPausesTheFight) {
    IntoFirstFight();
    ASSERT_EQ(Paused(), "inactive");
    std::string error;
    ASSERT_TRUE(pads_->UnplugVirtual(error)) << error;
    app_.Frames(2);
    EXPECT_EQ(Paused(), "active");
    EXPECT_EQ(engine::Gamepad::connectedCount(), 0);
    EXPECT_FALSE(pads_->UnplugVirtual(error));
}

}  // namespace
