// A fresh application with one 1280x720 canvas, an event system and an offscreen
// renderer, plus helpers to read the colours of the drawn frame.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/input.hpp"
#include "engine/render/input_bridge.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_builder.hpp"

namespace render_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb Unpack(std::uint32_t rgba) {
    return {static_cast<int>(rgba >> 24 & 0xff), static_cast<int>(rgba >> 16 & 0xff),
            static_cast<int>(rgba >> 8 & 0xff)};
}

inline Rgb Expected(engine::Color c) {
    auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

inline ::testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 3) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << ") expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ")";
}

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<engine::testing::TestApp>();
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        canvas = engine::ui::MakeCanvas("Canvas");
        std::string error;
        renderer = engine::render::OffscreenRenderer::Create(error);
        ASSERT_TRUE(renderer) << error;
    }

    void TearDown() override {
        renderer.reset();
        app.reset();
    }

    // Draws the model as it stands and reads the pixel at a screen point (y down).
    Rgb PixelAt(int x, int y) {
        std::string error;
        EXPECT_TRUE(renderer->Render(error)) << error;
        return Unpack(renderer->PixelAt(x, y));
    }

    // An image covering screen pixels [x, x+w) x [y, y+h) (y down) on a 1280x720 canvas.
    static engine::Image* Box(engine::GameObject* parent, const std::string& name, float x, float y, float w, float h,
                              engine::Color color) {
        return engine::ui::MakeImage(parent, name, engine::ui::kTopLeft, {x + w / 2, -(y + h / 2)}, {w, h}, color);
    }
    static engine::Button* ButtonAt(engine::GameObject* parent, const std::string& name, float x, float y, float w,
                                    float h, engine::Color color, std::function<void()> onClick) {
        return engine::ui::MakeButton(parent, name, engine::ui::kTopLeft, {x + w / 2, -(y + h / 2)}, {w, h}, "", color,
                                      std::move(onClick));
    }

    // What the backdrop shows on row y, where nothing else is drawn (x = 5).
    Rgb Backdrop(int y) { return PixelAt(5, y); }

    static SDL_Event MouseMotion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }
    static SDL_Event MouseButton(int x, int y, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    // A full click at window point (x, y), one frame per event as a window delivers them.
    void Click(int x, int y) {
        bridge.Handle(MouseMotion(x, y));
        app->Frames(1);
        bridge.Handle(MouseButton(x, y, true));
        app->Frames(1);
        bridge.Handle(MouseButton(x, y, false));
        app->Frames(1);
    }

    std::unique_ptr<engine::testing::TestApp> app;
    engine::GameObject* canvas = nullptr;
    std::unique_ptr<engine::render::OffscreenRenderer> renderer;
    engine::render::InputBridge bridge;
};

}  // namespace render_test
