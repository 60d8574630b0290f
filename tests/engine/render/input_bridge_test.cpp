#include "render_fixture.hpp"

namespace {

using engine::KeyCode;
using engine::Vector2;
using engine::render::ScreenMapping;
using render_test::RenderFixture;

TEST_F(RenderFixture, AClickLandsOnTheFrontMostButtonOnly) {
    int back = 0, front = 0;
    ButtonAt(canvas, "Back", 400, 300, 300, 120, {0.3f, 0.3f, 0.3f, 1}, [&] { ++back; });
    ButtonAt(canvas, "Front", 600, 300, 300, 120, {0.5f, 0.5f, 0.5f, 1}, [&] { ++front; });

    Click(500, 360);  // the back button alone
    EXPECT_EQ(back, 1);
    Click(650, 360);  // where both overlap
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 1);
    Click(100, 100);  // outside both
    Click(400 - 2, 360);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 1);
}

TEST_F(RenderFixture, APressReleasedElsewhereIsNoClick) {
    int clicks = 0;
    ButtonAt(canvas, "Play", 400, 300, 300, 120, {0.3f, 0.3f, 0.3f, 1}, [&] { ++clicks; });
    bridge.Handle(MouseButton(500, 360, true));
    app->Frames(1);
    bridge.Handle(MouseMotion(100, 100));
    bridge.Handle(MouseButton(100, 100, false));
    app->Frames(1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(RenderFixture, TouchesAndResizedWindowsMapToScreenPixels) {
    int clicks = 0;
    ButtonAt(canvas, "Play", 400, 300, 300, 120, {0.3f, 0.3f, 0.3f, 1}, [&] { ++clicks; });
    // A 2560x1600 window shows the 1280x720 screen at twice the size between bars of 80.
    bridge.SetMapping(ScreenMapping::Letterbox({2560, 1600}, {1280, 720}));
    Click(2 * 550, 80 + 2 * 360);
    EXPECT_EQ(clicks, 1);
    Click(2 * 550, 40);  // on the bar above the screen
    EXPECT_EQ(clicks, 1);

    SDL_Event touch{};
    touch.tfinger.fingerId = 7;
    touch.tfinger.x = 1100.0f / 2560;
    touch.tfinger.y = 800.0f / 1600;
    touch.type = SDL_FINGERDOWN;
    bridge.Handle(touch);
    app->Frames(1);
    touch.type = SDL_FINGERUP;
    bridge.Handle(touch);
    app->Frames(1);
    EXPECT_EQ(clicks, 2);
}

TEST(ScreenMapping, LetterboxesAndMapsBack) {
    struct Case {
        Vector2 window;
        Vector2 point;
        Vector2 expected;
    };
    const Case cases[] = {
        {{1280, 720}, {640, 360}, {640, 360}},
        {{640, 360}, {320, 180}, {640, 360}},
        {{1280, 1000}, {0, 140}, {0, 0}},               // bars above and below
        {{2000, 720}, {360 + 1280, 720}, {1280, 720}},  // bars left and right
    };
    for (const auto& c : cases) {
        const auto mapped = ScreenMapping::Letterbox(c.window, {1280, 720}).ToScreen(c.point);
        EXPECT_NEAR(mapped.x, c.expected.x, 0.01f) << c.window.x << "x" << c.window.y;
        EXPECT_NEAR(mapped.y, c.expected.y, 0.01f) << c.window.x << "x" << c.window.y;
    }
}

TEST_F(RenderFixture, ArrowKeysMoveTheSelectionAndReturnPressesIt) {
    int left = 0, right = 0;
    ButtonAt(canvas, "Left", 200, 300, 200, 100, {0.3f, 0.3f, 0.3f, 1}, [&] { ++left; })->Select();
    ButtonAt(canvas, "Right", 800, 300, 200, 100, {0.3f, 0.3f, 0.3f, 1}, [&] { ++right; });
    auto key = [&](SDL_Keycode sym, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = sym;
        event.key.repeat = repeat;
        bridge.Handle(event);
        app->Frames(1);
    };
    key(SDLK_RIGHT, true);
    key(SDLK_RIGHT, false);
    key(SDLK_RETURN, true);
    key(SDLK_RETURN, true, true);  // auto-repeat while held is not a second press
    key(SDLK_RETURN, false);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0);
    key(SDLK_LEFT, true);
    key(SDLK_LEFT, false);
    key(SDLK_KP_ENTER, true);
    key(SDLK_KP_ENTER, false);
    EXPECT_EQ(left, 1);
}

TEST_F(RenderFixture, LosingFocusReleasesHeldKeys) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_SPACE;
    bridge.Handle(event);
    app->Frames(1);
    ASSERT_TRUE(engine::Input::GetKey(KeyCode::Space));
    bridge.ReleaseAll();
    app->Frames(1);
    EXPECT_FALSE(engine::Input::GetKey(KeyCode::Space));
}

TEST(KeyCodeFromSdl, MapsTheEngineKeys) {
    const std::pair<SDL_Keycode, KeyCode> cases[] = {
        {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_UP, KeyCode::UpArrow}, {SDLK_ESCAPE, KeyCode::Escape},
        {SDLK_AC_BACK, KeyCode::Escape}, {SDLK_a, KeyCode::A},        {SDLK_z, KeyCode::Z},
        {SDLK_SPACE, KeyCode::Space},    {SDLK_F5, KeyCode::None},
    };
    for (const auto& [sdl, engineKey] : cases)
        EXPECT_EQ(engine::render::KeyCodeFromSdl(sdl), engineKey) << SDL_GetKeyName(sdl);
}

}  // namespace
