#include <gtest/gtest.h>

#include <string>

#include "engine/core/host_window.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/render/sdl_output.hpp"
#include "tests/game/desktop/virtual_display.hpp"
#include "tests/game/levels/level_test_support.hpp"

namespace {

class WindowKeysTest : public LevelFlowTest {};

// A real window on a virtual display, and key presses sent to it by the X server.
TEST_F(WindowKeysTest, EscapePausesAFightAndReturnResumesIt) {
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
    const std::string windowId = id.substr(0, id.find('\n'));
    VirtualDisplay::XdoTool({"windowfocus", "--sync", windowId});
    app_.Frames(5);

    VirtualDisplay::XdoTool({"key", "Escape"});
    ASSERT_TRUE(FramesUntil(app_, [] { return engine::Time::timeScale() == 0; })) << "Escape did not pause";
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "active");
    app_.Frames(3);

    VirtualDisplay::XdoTool({"key", "Return"});
    ASSERT_TRUE(FramesUntil(app_, [] { return engine::Time::timeScale() == 1; })) << "Return did not resume";
    EXPECT_EQ(Field("PausePanel", "PausePanelObject"), "inactive");
}

// The window's geometry as the X server has it: "X Y W H".
std::string Geometry(const std::string& windowId) {
    const std::string shell = VirtualDisplay::XdoTool({"getwindowgeometry", "--shell", windowId});
    auto value = [&](const std::string& key) {
        const auto at = shell.find(key + "=");
        return at == std::string::npos ? std::string("?") : shell.substr(at + key.size() + 1, shell.find('\n', at) - at - key.size() - 1);
    };
    return value("X") + " " + value("Y") + " " + value("WIDTH") + " " + value("HEIGHT");
}

// Xvfb without a window manager carries out no full-screen request: the window covers the
// display itself, the picture is letterboxed in it and the pointer lands where it points, and
// leaving full screen puts the window back.
TEST_F(WindowKeysTest, FullScreenWithoutAWindowManagerCoversTheDisplayAndKeepsThePointerRight) {
    VirtualDisplay display;
    std::string error;
    if (!display.Start(error)) GTEST_SKIP() << error;
    if (VirtualDisplay::Find("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    StartGameToMainMenu();
    auto window = engine::render::GameWindow::Open("Hexabrawl full screen test", error);
    ASSERT_TRUE(window) << error;
    app_.Frames(10);
    bool found = false;
    const std::string id = VirtualDisplay::XdoTool({"search", "--sync", "--name", "Hexabrawl full screen test"}, &found);
    ASSERT_TRUE(found && !id.empty());
    const std::string windowId = id.substr(0, id.find('\n'));
    const std::string windowed = Geometry(windowId);

    // The display is 1280x800; the 1280x720 picture sits 40 pixels down, whole.
    engine::HostWindow::SetFullScreen(true);
    ASSERT_TRUE(FramesUntil(app_, [&] { return Geometry(windowId) == "0 0 1280 800"; })) << Geometry(windowId);
    const struct {
        int x, y;
        engine::Vector2 screen;
    } points[] = {{640, 400, {640, 360}}, {100, 45, {100, 5}}, {1270, 755, {1270, 715}}};
    for (const auto& point : points) {
        VirtualDisplay::XdoTool({"mousemove", std::to_string(point.x), std::to_string(point.y)});
        EXPECT_TRUE(FramesUntil(app_, [&] { return engine::Input::mousePosition() == point.screen; }))
            << point.x << "," << point.y << " reads " << engine::Input::mousePosition().x << ","
            << engine::Input::mousePosition().y;
    }
    engine::HostWindow::SetFullScreen(false);
    EXPECT_TRUE(FramesUntil(app_, [&] { return Geometry(windowId) == windowed; })) << Geometry(windowId) << " not " << windowed;
}

}  // namespace
