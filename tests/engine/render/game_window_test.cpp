#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/assets/resources.hpp"
#include "engine/testing/temp_directory.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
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

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A translucent picture stretched smoothly, one stretched with point sampling, a label and a
// box: what the window shows after the box moves (a redraw of the changed part only) is
// what drawing the whole frame offscreen gives, pixel for pixel.
TEST(GameWindow, WithoutAGpuItShowsThePixelsOfTheWholeFrameDrawnOffscreen) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::testing::TestApp app;
    auto* canvas = engine::ui::MakeCanvas("Canvas");
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "test_gradient";
    texture->width = 16;
    texture->height = 9;
    for (int i = 0; i < texture->width * texture->height; ++i)
        texture->pixels.push_back(static_cast<std::uint32_t>(i * 0x01020300u) | static_cast<std::uint32_t>(i * 7 % 256));
    engine::Resources::RegisterTexture(texture);
    auto crisp = std::make_shared<engine::Texture>(*texture);
    crisp->name = "test_gradient_crisp";
    crisp->filterMode = engine::Texture::FilterMode::Point;
    engine::Resources::RegisterTexture(crisp);
    auto* smooth = engine::ui::MakeImage(canvas, "Smooth", engine::ui::kCenter, {0, 0}, {1100, 600}, {1, 1, 1, 1});
    smooth->sprite = engine::Resources::LoadSprite("test_gradient");
    auto* point = engine::ui::MakeImage(canvas, "Point", engine::ui::kCenter, {-300, 100}, {333, 177}, {1, 1, 1, 0.8f});
    point->sprite = engine::Resources::LoadSprite("test_gradient_crisp");
    auto* box = engine::ui::MakeImage(canvas, "Box", engine::ui::kCenter, {-250, 80}, {120, 90}, {0.9f, 0.3f, 0.2f, 0.7f});
    engine::ui::MakeLabel(canvas, "Label", engine::ui::kCenter, {0, -200}, {600, 80}, "Pixel for pixel", 48,
                          {1, 0.8f, 0.2f, 1});
    std::string error;
    auto window = engine::render::GameWindow::Open("test", error);
    if (!window) GTEST_SKIP() << error;
    auto offscreen = engine::render::OffscreenRenderer::Create(error);
    ASSERT_TRUE(offscreen) << error;

    app.Frames(2);
    const auto presented = window->framesPresented();
    box->gameObject()->GetComponent<engine::RectTransform>()->anchoredPosition = {-180, 120};
    app.Frames(1);
    ASSERT_EQ(window->framesPresented(), presented + 1);

    ASSERT_TRUE(offscreen->Render(error)) << error;
    SDL_Window* sdlWindow = nullptr;
    for (Uint32 id = 1; id < 1024 && !sdlWindow; ++id) sdlWindow = SDL_GetWindowFromID(id);
    ASSERT_NE(sdlWindow, nullptr);
    SDL_Surface* shown = SDL_GetWindowSurface(sdlWindow);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->format->BytesPerPixel, 4);
    int differing = 0;
    for (int y = 0; y < offscreen->height(); ++y)
        for (int x = 0; x < offscreen->width(); ++x) {
            const Uint32 pixel = static_cast<const Uint32*>(shown->pixels)[y * (shown->pitch / 4) + x];
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(pixel, shown->format, &r, &g, &b);
            const Uint32 rgb = static_cast<Uint32>(r) << 24 | static_cast<Uint32>(g) << 16 | static_cast<Uint32>(b) << 8;
            if (rgb != (offscreen->PixelAt(x, y) & 0xffffff00u)) ++differing;
        }
    EXPECT_EQ(differing, 0) << "pixels the window shows otherwise than the whole frame";

    engine::testing::TempDirectory folder;
    ASSERT_TRUE(window->SaveScreenshot(folder.path() / "window.png", error)) << error;
    ASSERT_TRUE(offscreen->SaveScreenshot(folder.path() / "offscreen.png", error)) << error;
    EXPECT_TRUE(FileBytes(folder.path() / "window.png") == FileBytes(folder.path() / "offscreen.png"))
        << "the window's screenshot is not the offscreen one";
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
