#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/testing/test_app.hpp"

namespace {

// Notes the frames in which Return went down.
class ReturnWatcher : public engine::Behaviour {
    ENGINE_COMPONENT("ReturnWatcher")
public:
    std::vector<std::int64_t> downAt;

protected:
    void Update() override {
        if (engine::Input::GetKeyDown(engine::KeyCode::Return)) downAt.push_back(engine::Time::frameCount());
    }
};

// A failed ASSERT leaves only this helper, not the test that called it. SDL_PushEvent returns 1
// when the event was queued, 0 when a filter dropped it and a negative number on error.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event KeyDown(SDL_Keycode key) {
    // Zeroing the event leaves key.repeat at 0, so this counts as a fresh press and not as
    // auto-repeat.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event Quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// SDL's dummy video driver stands in for a display: the window polls and draws for real.
TEST(GameWindow, ItsEventsLandInTheFrameThatPollsThemAndStopWithTheWindow) {
    // SDL reads this variable when its video part starts, so it has to be set before the window
    // opens.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::testing::TestApp app;
    auto* watcher = engine::GameObject::Create("watcher")->AddComponent<ReturnWatcher>();
    std::string error;
    auto window = engine::render::GameWindow::Open("test", error);
    if (!window) GTEST_SKIP() << error;
    // Events outlive the window, so a later event would be there to poll.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();

    app.Frames(1);
    Push(KeyDown(SDLK_RETURN));
    app.Frames(1);
    // The first Frames(1) was frame 1, so a key pushed after it must be seen in frame 2, the very
    // frame that polls it, and only once.
    EXPECT_EQ(watcher->downAt, std::vector<std::int64_t>{2});

    window.reset();
    Push(Quit());
    app.Frames(1);
    EXPECT_FALSE(app.app().QuitRequested()) << "a destroyed window polled events";
    // Nobody polled the quit event, so it is still queued and is removed here before another test
    // can open a window and read it.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(GameWindow, ClosingItTakesTheQuitPath) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::testing::TestApp app;
    std::string error;
    auto window = engine::render::GameWindow::Open("test", error);
    if (!window) GTEST_SKIP() << error;
    Push(Quit());
    app.Frames(1);
    EXPECT_TRUE(app.app().QuitRequested());
}

}  // namespace
