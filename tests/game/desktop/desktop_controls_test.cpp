#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/analytics/analytics.hpp"
#include "engine/core/application.hpp"
#include "engine/core/host_window.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_builder.hpp"
#include "game/boat_selection_page_handler.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

using engine::KeyCode;

// A missing event system and an empty selection both give "(none)", so a comparison with a
// button's name fails with readable text instead of a null access.
std::string Selected() {
    auto* events = engine::EventSystem::current();
    auto* object = events ? events->currentSelectedGameObject() : nullptr;
    return object ? object->name() : "(none)";
}

class DesktopControlsTest : public LevelFlowTest {
protected:
    void Press(KeyCode key) {
        // The key is only queued here; without the frames that follow, the checks after a press
        // would see the old state.
        engine::Input::QueueKeyPress(key);
        app_.Frames(2);
    }
};

TEST_F(DesktopControlsTest, PausePanelHoldsTheKeyboardFromItsFirstButton) {
    EnterLevel(1);
    app_.Frames(10);
    Press(KeyCode::Escape);
    ASSERT_EQ(engine::Time::timeScale(), 0);
    EXPECT_EQ(Selected(), "BtnResume");
    // The arrows never reach the touch pad or the pause button behind the panel.
    const std::set<std::string> panelButtons{"BtnResume", "BtnRestart", "BtnHome", "BtnMoreGames"};
    // The panel has four buttons and the selection starts on the first, so four Downs include at
    // least one press with no new button left to reach. The selection must still stay inside the
    // panel.
    for (KeyCode key : {KeyCode::DownArrow, KeyCode::DownArrow, KeyCode::DownArrow, KeyCode::DownArrow,
                        KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::UpArrow}) {
        Press(key);
        EXPECT_TRUE(panelButtons.count(Selected())) << Selected();
    }
    // Escape goes back out of the panel: the fight runs again.
    Press(KeyCode::Escape);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");
}

TEST_F(DesktopControlsTest, LosingFocusPausesOnlyARunningFight) {
    EnterLevel(1);
    app_.Frames(10);
    engine::HostWindow::ReportFocus(false);
    // No frame runs between the report and this check: the pause has to take effect within the
    // call.
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "active");
    // Coming back leaves the game paused; a second loss changes nothing.
    engine::HostWindow::ReportFocus(true);
    // The panel is closed by hand first, otherwise the last check could not tell whether the
    // second loss of focus had opened it. Once the fight is won there is nothing left to pause.
    Call("PausePanel", "PausePanelObjectSetActiveFalse");
    Call("CombatDebug", "Win");
    app_.Frames(5);
    engine::HostWindow::ReportFocus(false);
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");
}

TEST_F(DesktopControlsTest, FightShowsKeysOnDesktopAndTouchControlsAfterATouch) {
    EnterLevel(1);
    app_.Frames(5);
    ASSERT_NE(engine::GameObject::Find("KeyHint"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("TouchScreenControls"), nullptr);
    engine::HostWindow::ReportTouch();
    // The controls must exist as soon as the touch is reported, without another frame.
    EXPECT_NE(engine::GameObject::Find("TouchScreenControls"), nullptr);
}

TEST_F(DesktopControlsTest, EscapeClosesTheSettingsAndTheRateUsPanelStartsOnNotNow) {
    StartGameToMainMenu();
    Call("MainMenuHandler", "CallSettingPanel");
    app_.Frames(1);
    EXPECT_EQ(Selected(), "MusicDown");
    Press(KeyCode::Escape);
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");

    // With this value stored, loading the menu again opens the rating panel. Return presses the
    // button selected at the start, and the unchanged value shows that this only closed the panel.
    engine::PlayerPrefs::SetInt("RateUs", 1);
    LoadNow("MainMenu");
    app_.Frames(1);
    EXPECT_EQ(Selected(), "BackButton");
    Press(KeyCode::Return);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("RateUs"), 1);  // closed, not rated
}

TEST_F(DesktopControlsTest, SettingsKeepTheVolumesInTheStoreAndQuitTakesTheQuitPath) {
    StartGameToMainMenu();
    Call("MainMenuHandler", "CallSettingPanel");
    // One step is a tenth of the full volume: 1.0 - 0.3 = 0.7 for the music. Twenty steps down
    // would give -1.0 for the sound, which is held at 0.
    Call("SettingsPanel", "ChangeMusicVolume", "-3");
    Call("SettingsPanel", "ChangeSoundVolume", "-20");
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("SetMusicVolume"), 0.7f);
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("SetSoundVolume"), 0.0f);
    EXPECT_FLOAT_EQ(engine::SoundManager::Instance()->musicVolume(), 0.7f);
    EXPECT_EQ(Field("SettingsPanel", "MusicVolume"), "70 %");
    Call("SettingsPanel", "ToggleFullScreen");
    EXPECT_TRUE(engine::HostWindow::FullScreen());
    Call("SettingsPanel", "Quit");
    // Quitting only records a request, so the test can go on and read it.
    EXPECT_TRUE(app_.app().QuitRequested());
}

TEST_F(DesktopControlsTest, SharingUsageDataIsStoredOnlyOnceThePlayerTurnsItOffOrOn) {
    StartGameToMainMenu();
    Call("MainMenuHandler", "CallSettingPanel");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(engine::Analytics::kEnabledKey));
    EXPECT_EQ(Field("SettingsPanel", "ShareUsageData"), "on");
    EXPECT_EQ(engine::GameObject::Find("UsageDataButton")->FindInChildren("Text")->GetComponent<engine::Text>()->text,
              "ON");
    Call("SettingsPanel", "ToggleUsageData");
    EXPECT_EQ(engine::PlayerPrefs::GetInt(engine::Analytics::kEnabledKey, 1), 0);
    EXPECT_EQ(Field("SettingsPanel", "ShareUsageData"), "off");
    // This run keeps sharing: the choice applies from the next start.
    EXPECT_TRUE(engine::Analytics::enabled());
    Call("SettingsPanel", "ToggleUsageData");
    EXPECT_EQ(engine::PlayerPrefs::GetInt(engine::Analytics::kEnabledKey, 0), 1);
}

TEST_F(DesktopControlsTest, LeftAndRightBrowseHeroesAndEscapeGoesBack) {
    StartGameToMainMenu();
    LoadNow("CharacterSelectionNew");
    // The checks are relative to the hero shown first, so they don't depend on which one that is.
    const int first = BoatSelectionPageHandler::countBoat();
    Press(KeyCode::RightArrow);
    app_.Frames(5);
    EXPECT_EQ(BoatSelectionPageHandler::countBoat(), first + 1);
    Press(KeyCode::LeftArrow);
    app_.Frames(5);
    EXPECT_EQ(BoatSelectionPageHandler::countBoat(), first);
    Press(KeyCode::Escape);
    app_.Frames(5);
    EXPECT_EQ(Scene(), "MainMenu");
}

// Browsing hides the button the keyboard is on, and so does the unlock a rewarded video pays
// while its card closes: the offer that shows takes the selection, so Down never jumps to BACK.
TEST_F(DesktopControlsTest, TheKeyboardStaysOnAnOfferAfterBrowsingHeroesAndAfterAnAdvert) {
    StartGameToMainMenu();
    LoadNow("CharacterSelectionNew");
    ASSERT_EQ(BoatSelectionPageHandler::countBoat(), 0);
    EXPECT_EQ(Selected(), "PlayBtn");
    const struct {
        int hero;
        const char* selected;
    } browse[] = {{1, "YouTube"}, {2, "WatchVideoButton"}, {1, "YouTube"},
                  {0, "PlayBtn"}, {1, "YouTube"},          {2, "WatchVideoButton"}};
    for (const auto& step : browse) {
        Press(step.hero > BoatSelectionPageHandler::countBoat() ? KeyCode::RightArrow : KeyCode::LeftArrow);
        app_.Frames(5);
        ASSERT_EQ(BoatSelectionPageHandler::countBoat(), step.hero);
        EXPECT_EQ(Selected(), step.selected) << "hero " << step.hero;
    }
    Press(KeyCode::DownArrow);
    EXPECT_NE(Selected(), "BTN_BACK");

    // The advert card holds the keyboard; the video pays as it closes.
    engine::Input::QueueKeyPress(KeyCode::Return);
    app_.Frames(1);
    auto* card = engine::ui::MakeCanvas("AdCard", {1280, 720}, 0.5f, 200);
    engine::ui::MakeButton(card, "Close", engine::ui::kCenter, {0, 0}, {200, 80}, "X", {0, 0, 0, 1}, [] {});
    card->AddComponent<engine::ModalPanel>();
    app_.Frames(2);
    EXPECT_EQ(Selected(), "Close");
    Call("BoatSelectionPageHandler", "UnlockAdShip");
    Call("BoatSelectionPageHandler", "CallDebug");
    engine::GameObject::Destroy(card);
    app_.Frames(2);
    EXPECT_EQ(Selected(), "PlayBtn");
    Press(KeyCode::Return);
    FinishSceneChange();
    EXPECT_EQ(Scene(), "LevelSelection");
}

TEST_F(DesktopControlsTest, LevelNamesAreUniqueAndLieOverTheLocks) {
    LoadNow("LevelSelection");
    auto* canvas = engine::GameObject::Find("LevelSelectionCanvas");
    ASSERT_NE(canvas, nullptr);
    std::set<std::string> names;
    for (int level = 1; level <= 25; ++level) {
        // Later pages are hidden, so the names are looked up page by page.
        engine::GameObject* label = nullptr;
        // The first match is kept, and the remaining pages are passed over.
        for (auto* page : canvas->children())
            if (!label) label = page->FindChild("Arena" + std::to_string(level));
        ASSERT_NE(label, nullptr) << level;
        names.insert(label->GetComponent<engine::Text>()->text);
        // Siblings are drawn in order, later ones on top, so the name must come after its lock in
        // the same list.
        const auto& siblings = label->parent()->children();
        const auto lock =
            std::find(siblings.begin(), siblings.end(), label->parent()->FindChild("Lock" + std::to_string(level)));
        const auto name = std::find(siblings.begin(), siblings.end(), label);
        // A lock that does not exist would be searched for as null and end up here, before the
        // positions are compared.
        ASSERT_NE(lock, siblings.end());
        EXPECT_LT(lock, name) << "drawn under the lock: level " << level;
    }
    // A set drops duplicates, so 25 entries mean that no two levels share a name.
    EXPECT_EQ(names.size(), 25u);
}

using engine::testing::OnDevice;

class TvTest : public GameTest {
protected:
    TvTest() : GameTest(OnDevice("fire-tv")) {}
};

TEST_F(TvTest, TheRemotesArrowsMoveTheSelectionInsteadOfBrowsing) {
    StartGameToMainMenu();
    LoadNow("CharacterSelectionNew");
    const int first = BoatSelectionPageHandler::countBoat();
    engine::Input::QueueKeyPress(KeyCode::RightArrow);
    app_.Frames(8);
    // On the TV profile the same key that changes the hero on a desktop leaves the hero alone and
    // moves the selection to the arrow button.
    EXPECT_EQ(BoatSelectionPageHandler::countBoat(), first);
    EXPECT_EQ(Selected(), "BTN_RARROW");
}

class PhoneTest : public GameTest {
protected:
    PhoneTest() : GameTest(OnDevice("android-phone")) {}
};

TEST_F(PhoneTest, TouchControlsShowAtOnceAndTheSettingsHaveNoQuit) {
    StartGameToMainMenu();
    EXPECT_EQ(engine::GameObject::Find("QuitButton"), nullptr);
    // The level is loaded directly, without the selection screen, so its number is put in the
    // store beforehand.
    engine::PlayerPrefs::SetInt("CurrentLevel", 1);
    LoadNow("Level1");
    app_.Frames(3);
    // No touch has been reported here, unlike in the desktop test.
    EXPECT_NE(engine::GameObject::Find("TouchScreenControls"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("KeyHint"), nullptr);
}

}  // namespace
