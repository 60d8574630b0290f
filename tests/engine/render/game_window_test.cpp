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
#include "engine/ui/image.hpp"
#include "engine/ui/ui_builder.hpp"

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

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event KeyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event WindowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(what);
    return event;
}

SDL_Event Quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// SDL's dummy video driver stands in for a display: the window polls and draws for real.
TEST(GameWindow, ItsEventsLandInTheFrameThatPollsThemAndStopWithTheWindow) {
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
    EXPECT_EQ(watcher->downAt, std::vector<std::int64_t>{2});

    window.reset();
    Push(Quit());
    app.Frames(1);
    EXPECT_FALSE(app.app().QuitRequested()) << "a destroyed window polled events";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(GameWindow, PresentsOnlyWhenThePictureChangesOrTheWindowNeedsItAgain) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::testing::TestApp app;
    auto* box = engine::ui::MakeImage(engine::ui::MakeCanvas("Canvas"), "Box", engine::ui::kCenter, {0, 0}, {200, 100},
                                      {0.2f, 0.4f, 0.6f, 1});
    std::string error;
    auto window = engine::render::GameWindow::Open("test", error);
    if (!window) GTEST_SKIP() << error;

    app.Frames(5);
    EXPECT_EQ(window->framesPresented(), 1u) << "an unchanged picture was presented again";

    box->color = {0.9f, 0.1f, 0.1f, 1};
    app.Frames(3);
    EXPECT_EQ(window->framesPresented(), 2u);
    box->gameObject()->transform.localScale = {1.5f, 1.5f, 1};
    app.Frames(3);
    EXPECT_EQ(window->framesPresented(), 3u);

    for (const auto what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        const auto before = window->framesPresented();
        Push(WindowEvent(what));
        app.Frames(3);
        EXPECT_EQ(window->framesPresented(), before + 1) << "window event " << what;
    }
    const auto beforeHidden = window->framesPresented();
    Push(WindowEvent(SDL_WINDOWEVENT_HIDDEN));
    box->color = {0.1f, 0.9f, 0.1f, 1};
    app.Frames(2);
    EXPECT_EQ(window->framesPresented(), beforeHidden) << "a hidden window presented";
    Push(WindowEvent(SDL_WINDOWEVENT_SHOWN));
    app.Frames(3);
    EXPECT_EQ(window->framesPresented(), beforeHidden + 1);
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
