// The mediation debugger in a real window on a virtual display: it covers the game and holds
// the keyboard, so Escape closes it and reaches nothing beneath.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/sdl_output.hpp"
#include "engine/ui/modal_panel.hpp"
#include "tests/game/desktop/virtual_display.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class MediationDebuggerWindowTest : public GameTest {
protected:
    MediationDebuggerWindowTest() : GameTest(Development()) {}
    static engine::ApplicationOptions Development() {
        engine::ApplicationOptions options;
        options.development = true;
        return options;
    }
};

TEST_F(MediationDebuggerWindowTest, TheDebuggerOpensOverTheGameAndEscapeClosesItAlone) {
    VirtualDisplay display;
    std::string error;
    if (!display.Start(error)) GTEST_SKIP() << error;
    if (VirtualDisplay::Find("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    StartGameToMainMenu();
    auto window = engine::render::GameWindow::Open("Hexabrawl debugger test", error);
    ASSERT_TRUE(window) << error;
    app_.Seconds(2);
    Call("AdManager", "ShowDebugger");
    app_.Frames(5);
    EXPECT_EQ(Field("AdManager", "DebuggerOpen"), "true");
    ASSERT_NE(engine::ModalPanel::Top(), nullptr);

    bool found = false;
    const std::string id = VirtualDisplay::XdoTool({"search", "--sync", "--name", "Hexabrawl debugger test"}, &found);
    ASSERT_TRUE(found && !id.empty());
    VirtualDisplay::XdoTool({"windowfocus", "--sync", id.substr(0, id.find('\n'))});
    app_.Frames(5);
    VirtualDisplay::XdoTool({"key", "Escape"});
    ASSERT_TRUE(FramesUntil(app_, [] { return Field("AdManager", "DebuggerOpen") == "false"; })) << "Escape did not close it";
    app_.Frames(5);
    EXPECT_EQ(engine::ModalPanel::Top(), nullptr);  // the press went to the debugger only
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
}

}  // namespace
