/*
 * Sends key presses from a separate program to a real window on a virtual display and checks that
 * they pause and resume a fight. The display must be started before the window is opened, since
 * starting it sets the environment the window relies on. The test is skipped where the needed
 * programs are absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.hpp"
#include "engine/render/sdl_output.hpp"
#include "tests/game/desktop/virtual_display.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

class WindowKeysTest : public LevelFlowTest {
protected:
    // Runs frames (a few milliseconds of real time each) until `done`, at most ~10 s.
    template <class Condition>
    bool FramesUntil(Condition done) {
        // The pause of 5 ms gives the key time to arrive from the other process; 2000 rounds make
        // about 10 s. The condition is asked once more after the loop, so success in the last
        // frame still counts.
        for (int i = 0; i < 2000 && !done(); ++i) {
            app_.Frames(1);
            usleep(5000);
        }
        return done();
    }
};

// A real window on a virtual display, and key presses sent to it by the X server.
TEST_F(WindowKeysTest, EscapePausesAFightAndReturnResumesIt) {
    // Declared before the window, so it is destroyed after it and the window never outlives its
    // display.
    VirtualDisplay display;
    std::string error;
    if (!display.Start(error)) GTEST_SKIP() << error;
    if (VirtualDisplay::Find("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    EnterLevel(1);
    auto window = engine::render::GameWindow::Open("Hexabrawl window test", error);
    ASSERT_TRUE(window) << error;
    app_.Frames(30);

    bool found = false;
    const std::string id = VirtualDisplay::XdoTool({"search", "--sync", "--name", "Hexabrawl window test"}, &found);
    ASSERT_TRUE(found && !id.empty());
    // The search prints one id per line; the first is used.
    const std::string windowId = id.substr(0, id.find('\n'));
    VirtualDisplay::XdoTool({"windowfocus", "--sync", windowId});
    app_.Frames(5);

    VirtualDisplay::XdoTool({"key", "Escape"});
    ASSERT_TRUE(FramesUntil([] { return engine::Time::timeScale() == 0; })) << "Escape did not pause";
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "active");
    app_.Frames(3);

    VirtualDisplay::XdoTool({"key", "Return"});
    ASSERT_TRUE(FramesUntil([] { return engine::Time::timeScale() == 1; })) << "Return did not resume";
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");
}

}  // namespace
