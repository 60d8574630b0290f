// The SDK's two dialogs in the game, as a tester drives them on a phone.
#include <gtest/gtest.h>

#include "engine/core/input.hpp"
#include "engine/java/java_value.hpp"
#include "game/game_setup.hpp"
#include "platform/android/native_library.hpp"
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
