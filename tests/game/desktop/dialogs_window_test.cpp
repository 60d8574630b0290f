// The SDK's dialogs in a real window on a virtual display, answered by keys the X server
// delivers, and in the pictures a screenshot takes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/render/sdl_output.hpp"
#include "tests/game/desktop/virtual_display.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class DialogsWindowTest : public GameTest {
protected:
    DialogsWindowTest() : GameTest(engine::testing::OnDevice("android-phone")) {}
};

TEST_F(DialogsWindowTest, BothDialogsAnswerTheWindowsKeysWhileTheGameRunsOn) {
    VirtualDisplay display;
    std::string error;
    if (!display.Start(error)) GTEST_SKIP() << error;
    if (VirtualDisplay::Find("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    StartGameToMainMenu();
    auto window = engine::render::GameWindow::Open("Hexabrawl dialogs test", error);
    ASSERT_TRUE(window) << error;
    app_.Frames(10);
    bool found = false;
    const std::string id = VirtualDisplay::XdoTool({"search", "--sync", "--name", "Hexabrawl dialogs test"}, &found);
    ASSERT_TRUE(found && !id.empty());
    VirtualDisplay::XdoTool({"windowfocus", "--sync", id.substr(0, id.find('\n'))});
    app_.Frames(5);

    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(5);
    VirtualDisplay::XdoTool({"key", "Escape"});
    ASSERT_TRUE(FramesUntil(app_, [] { return Field("Dialogbox", "Open") == "0"; })) << "Escape did not answer";
    EXPECT_EQ(Field("Dialogbox", "LastAnswer"), "CANCEL");
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");

    Call("DialogBox", "Show", "Rate? Yes No");
    const auto frameShown = engine::Time::frameCount();
    app_.Frames(5);
    VirtualDisplay::XdoTool({"key", "Return"});  // presses the focused button, the positive one
    ASSERT_TRUE(FramesUntil(app_, [this] { return app_.LogContains("Hi From Java Yes"); }));
    EXPECT_GT(engine::Time::frameCount(), frameShown + 5);
    EXPECT_GT(window->framesPresented(), 0u);
}

class DialogsPictureTest : public GameTest {};

TEST_F(DialogsPictureTest, TheInGameDialogIsInTheScreenshotOverTheMenu) {
    StartGameToMainMenu();
    std::string error;
    auto renderer = engine::render::OffscreenRenderer::Create(error);
    ASSERT_TRUE(renderer) << error;
    // Inside the dialog's panel, clear of its message and buttons, on a 1280 x 720 screen.
    constexpr int kX = 280, kY = 360;
    auto pixel = [&] {
        EXPECT_TRUE(renderer->Render(error)) << error;
        return renderer->PixelAt(kX, kY) >> 8;
    };
    ASSERT_EQ(renderer->width(), 1280);
    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(1);
    EXPECT_EQ(pixel(), 0x1C2442u) << "the panel colour of templates/Dialogbox.json";
    engine::Input::QueueKeyPress(engine::KeyCode::Escape);
    app_.Frames(3);
    EXPECT_EQ(Field("Dialogbox", "Open"), "0");
    EXPECT_NE(pixel(), 0x1C2442u);
}

}  // namespace
