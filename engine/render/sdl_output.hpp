// Where frames go: an offscreen software surface (no display needed, for pictures on any
// machine) or a window that shows every frame that changes and feeds mouse, touch and keys
// to the engine. Both write the current frame as a PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/frame_phases.hpp"

union SDL_Event;
struct SDL_Rect;

namespace engine {
class Application;
}

namespace engine::render {

class FrameCapture {
public:
    virtual ~FrameCapture() = default;
    // Writes the current frame as a PNG of the engine's screen size into an existing
    // folder; false with `error` set when it cannot.
    virtual bool SaveScreenshot(const std::filesystem::path& file, std::string& error) = 0;
};

// Draws the UI model as it stands into an RGB surface of the screen's size.
class OffscreenRenderer final : public FrameCapture {
public:
    // None with `error` set when SDL's software renderer or the font library cannot start.
    static std::unique_ptr<OffscreenRenderer> Create(std::string& error);
    ~OffscreenRenderer() override;

    bool Render(std::string& error);
    // Renders, then writes the surface.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;
    // The last rendered pixel at screen point (x, y) as 0xRRGGBBAA; 0 outside the surface.
    std::uint32_t PixelAt(int x, int y) const;
    int width() const;
    int height() const;

private:
    struct State;
    explicit OffscreenRenderer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// True when a desktop session is there to open a window on (X11 or Wayland).
bool DisplayAvailable();

// A resizable window showing the engine's screen letterboxed; closing it takes the
// application's normal quit path. It presents in step with the display, and only when the
// picture changes or the window needs its pixels again (exposed, resized, focus or full
// screen changed); it draws nothing while hidden or minimised, reports focus and touches
// through HostWindow, and follows its full-screen request (F11 and Alt+Enter toggle it).
// While it is open, the running application polls its events in the poll-input phase and
// draws it in the render phase.
class GameWindow final : public FrameCapture {
public:
    // Needs a running application; none with `error` set when no window can open.
    static std::unique_ptr<GameWindow> Open(const std::string& title, std::string& error);
    ~GameWindow() override;

    // The frame last shown.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;
    // How many times the window has presented a frame.
    std::uint64_t framesPresented() const;

private:
    struct State;
    explicit GameWindow(std::unique_ptr<State> state);
    void PollInput();
    // The window's own events (closing, focus, visibility, the full-screen keys); false
    // for the game's input.
    bool HandleWindowEvent(const SDL_Event& event);
    void Render();
    void RenderSoftware(const SDL_Rect& viewport, bool moved);
    std::unique_ptr<State> state_;
    Application* application_;
    FrameServiceToken pollInput_ = 0;
    FrameServiceToken render_ = 0;
};

}  // namespace engine::render
