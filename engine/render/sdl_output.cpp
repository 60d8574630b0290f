#include "engine/render/sdl_output.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/host_window.hpp"
#include "engine/core/log.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/input_bridge.hpp"
#include "engine/render/renderer_kind.hpp"
#include "engine/render/sdl_context.hpp"
#include "engine/render/ui_renderer.hpp"
#include "engine/render/window_manager.hpp"

namespace engine::render {
namespace {

// The picture encoded in memory: SDL's own file writer does not report a write the disk
// refused at the end (a full disk), which would leave a cut picture passed as written.
std::optional<std::vector<char>> EncodePng(SDL_Surface* rgb, std::string& error) {
    std::vector<char> bytes;
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink) {
        error = std::string("cannot encode the frame: ") + SDL_GetError();
        return std::nullopt;
    }
    sink->hidden.unknown.data1 = &bytes;
    sink->size = [](SDL_RWops* ops) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<char>*>(ops->hidden.unknown.data1)->size());
    };
    sink->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
    sink->read = [](SDL_RWops*, void*, std::size_t, std::size_t) -> std::size_t { return 0; };
    sink->write = [](SDL_RWops* ops, const void* data, std::size_t size, std::size_t count) -> std::size_t {
        auto& out = *static_cast<std::vector<char>*>(ops->hidden.unknown.data1);
        const auto* from = static_cast<const char*>(data);
        out.insert(out.end(), from, from + size * count);
        return count;
    };
    sink->close = [](SDL_RWops* ops) {
        SDL_FreeRW(ops);
        return 0;
    };
    if (IMG_SavePNG_RW(rgb, sink, 1) != 0) {
        error = std::string("cannot encode the frame: ") + IMG_GetError();
        return std::nullopt;
    }
    return bytes;
}

// Writes through a temporary file, so a failed write never leaves half a picture behind.
// The folder must be there already: a mistyped path fails instead of making folders.
bool WritePng(SDL_Surface* surface, const std::filesystem::path& file, std::string& error) {
    std::error_code ignored;
    if (const auto folder = file.parent_path(); !folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
        error = "cannot write " + file.string() + ": no folder " + folder.string();
        return false;
    }
    // The rename below would put the picture in the place of a device, a pipe or a socket.
    if (const auto status = std::filesystem::symlink_status(file, ignored);
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_symlink(status)) {
        error = "cannot write " + file.string() + ": not a regular file";
        return false;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    if (!rgb) {
        error = std::string("cannot convert the frame: ") + SDL_GetError();
        return false;
    }
    const auto png = EncodePng(rgb, error);
    SDL_FreeSurface(rgb);
    if (!png) return false;
    const auto temporary = std::filesystem::path(file.string() + ".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(png->data(), static_cast<std::streamsize>(png->size()));
        if (out) out.close();
        if (!out) {
            error = "cannot write " + file.string() + ": " + std::strerror(errno);
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        error = "cannot write " + file.string() + ": " + renamed.message();
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// WritePng converts from any format, but PixelAt and the read-back in GameWindow's SaveScreenshot
// rely on this 32-bit ARGB layout.
SDL_Surface* NewFrameSurface(int width, int height) {
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
}

// A frame of the screen's size drawn by SDL's software renderer, with the UI renderer on it.
struct SoftwareFrame {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<UiRenderer> ui;

    SoftwareFrame() = default;
    SoftwareFrame(const SoftwareFrame&) = delete;
    SoftwareFrame& operator=(const SoftwareFrame&) = delete;
    ~SoftwareFrame() { Free(); }

    void Free() {
        ui.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        renderer = nullptr;
        surface = nullptr;
    }

    // Made again when the screen's size changed (`remade` then true); false with `error`.
    bool Prepare(std::string& error, bool* remade = nullptr) {
        const int width = std::max(1, Screen::width()), height = std::max(1, Screen::height());
        if (remade) *remade = false;
        if (surface && surface->w == width && surface->h == height) return true;
        Free();
        surface = NewFrameSurface(width, height);
        if (surface) {
            SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
            renderer = SDL_CreateSoftwareRenderer(surface);
        }
        if (!renderer) {
            error = std::string("cannot start the software renderer: ") + SDL_GetError();
            return false;
        }
        ui = std::make_unique<UiRenderer>(renderer, surface);
        if (remade) *remade = true;
        return true;
    }
};

}  // namespace

// ---- offscreen --------------------------------------------------------------------------

struct OffscreenRenderer::State {
    SdlContext context;
    SoftwareFrame frame;
};

OffscreenRenderer::OffscreenRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
OffscreenRenderer::~OffscreenRenderer() = default;

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(std::string& error) {
    auto state = std::make_unique<State>();
    if (!state->context.ok()) {
        error = state->context.error();
        return nullptr;
    }
    if (!state->frame.Prepare(error)) return nullptr;
    return std::unique_ptr<OffscreenRenderer>(new OffscreenRenderer(std::move(state)));
}

bool OffscreenRenderer::Render(std::string& error) {
    SoftwareFrame& frame = state_->frame;
    if (!frame.Prepare(error)) return false;
    frame.ui->DrawFrame();
    SDL_RenderFlush(frame.renderer);
    return true;
}

bool OffscreenRenderer::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    return Render(error) && WritePng(state_->frame.surface, file, error);
}

std::uint32_t OffscreenRenderer::PixelAt(int x, int y) const {
    SDL_Surface* surface = state_->frame.surface;
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    const auto* row =
        static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(row)[x];
    return argb << 8 | argb >> 24;
}

int OffscreenRenderer::width() const { return state_->frame.surface ? state_->frame.surface->w : 0; }
int OffscreenRenderer::height() const { return state_->frame.surface ? state_->frame.surface->h : 0; }

// ---- window -----------------------------------------------------------------------------

bool DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return (x11 && *x11) || (wayland && *wayland);
}

struct GameWindow::State {
    SdlContext context;
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // the screen, drawn at its own size and scaled to the window
    bool drawsDirectly = false;    // when the renderer has no render targets
    // Where the window's renderer rasterises on the CPU (no GPU), the frame is drawn by SDL's
    // software renderer into a surface of the screen's size, and only the rectangles that
    // changed are copied into the window's own pixels and shown: OpenGL on a CPU would
    // rasterise every layer and then the whole window again.
    bool composites = false;
    SoftwareFrame software;
    bool shown = false;
    bool visible = true;      // false while hidden or minimised: nothing is drawn
    bool fullScreen = false;  // as last applied
    // Full screen without a window manager: the window itself covers the display, borderless,
    // and goes back to where it was.
    bool coversDisplay = false;
    SDL_Rect windowed{};
    // A frame equal to the one shown is neither drawn nor presented again, unless the frame
    // texture lost it or the window's own pixels need it again.
    bool redrawFrame = true;
    bool presentAgain = true;
    // A GPU's scissor test clips exactly; SDL's software scaling may round a clipped
    // picture otherwise, so there the frame is redrawn whole.
    bool clipsExactly = false;
    // Compared with the new viewport in Render to notice that the letterbox moved or changed size.
    SDL_Rect presentedViewport{};
    std::uint64_t framesPresented = 0;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<OffscreenRenderer> offscreen;
    InputBridge input;

    ~State() {
        offscreen.reset();
        ui.reset();
        software.Free();
        if (frame) SDL_DestroyTexture(frame);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    void Presented(const SDL_Rect& viewport) {
        redrawFrame = false;
        presentAgain = false;
        presentedViewport = viewport;
        ++framesPresented;
        shown = true;
    }

    Vector2 ScreenSize() const { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

    bool PrepareSoftwareFrame() {
        std::string error;
        bool remade = false;
        if (!software.Prepare(error, &remade)) {
            Debug::LogError("Cannot draw the frame: " + error);
            return false;
        }
        if (remade) redrawFrame = true;
        return true;
    }

    bool PrepareFrame() {
        if (composites) return PrepareSoftwareFrame();
        if (drawsDirectly) return true;
        int width = 0, height = 0;
        if (frame) SDL_QueryTexture(frame, nullptr, nullptr, &width, &height);
        if (frame && width == Screen::width() && height == Screen::height()) return true;
        if (frame) SDL_DestroyTexture(frame);
        redrawFrame = true;
        frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  std::max(1, Screen::width()), std::max(1, Screen::height()));
        if (!frame) {
            Debug::LogError(std::string("Drawing straight to the window (no render target): ") + SDL_GetError());
            drawsDirectly = true;
            SDL_RenderSetLogicalSize(renderer, Screen::width(), Screen::height());
            return true;
        }
        // Every pixel of the frame is opaque: showing it needs no blending.
        SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
        return true;
    }

    void ApplyFullScreen() {
        if (coversDisplay && !fullScreen) {
            coversDisplay = false;
            SDL_SetWindowSize(window, windowed.w, windowed.h);
            SDL_SetWindowPosition(window, windowed.x, windowed.y);
            SDL_SetWindowBordered(window, SDL_TRUE);
            return;
        }
        if (!fullScreen || WindowManagerDoesFullScreen(window)) {
            if (SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
                Debug::LogError(std::string("Cannot change to ") + (fullScreen ? "full screen: " : "a window: ") +
                                SDL_GetError());
            return;
        }
        // Nothing would carry out the request, and SDL would report the display's size for a
        // window that stayed as it was: the picture and the pointer would both be off.
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
            Debug::LogError(std::string("Cannot change to full screen: ") + SDL_GetError());
            return;
        }
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        coversDisplay = true;
    }

    // The letterbox in window units (those of mouse events) and in output pixels.
    void UpdateMapping(SDL_Rect& outputViewport) {
        int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
        SDL_GetWindowSize(window, &windowW, &windowH);
        if (composites)
            SDL_GetWindowSizeInPixels(window, &outputW, &outputH);
        else
            SDL_GetRendererOutputSize(renderer, &outputW, &outputH);
        if (drawsDirectly) {
            // SDL itself maps events to the logical size here.
            input.SetMapping(ScreenMapping::Letterbox(ScreenSize(), ScreenSize()));
            outputViewport = {0, 0, outputW, outputH};
            return;
        }
        const ScreenMapping mapping =
            ScreenMapping::Letterbox({static_cast<float>(windowW), static_cast<float>(windowH)}, ScreenSize());
        input.SetMapping(mapping);
        const float sx = windowW > 0 ? static_cast<float>(outputW) / static_cast<float>(windowW) : 1;
        const float sy = windowH > 0 ? static_cast<float>(outputH) / static_cast<float>(windowH) : 1;
        const Rect& v = mapping.viewport;
        outputViewport = {static_cast<int>(std::lround(v.x * sx)), static_cast<int>(std::lround(v.y * sy)),
                          static_cast<int>(std::lround(v.width * sx)), static_cast<int>(std::lround(v.height * sy))};
    }
};

// Needs a current application, which Open checks before constructing.
GameWindow::GameWindow(std::unique_ptr<State> state) : state_(std::move(state)), application_(Application::Current()) {
    HostWindow::ReportOpen(true);
    // Both services capture `this`, so the destructor has to remove them while the application
    // still lives.
    pollInput_ = application_->AddFrameService(FramePhase::PollInput, [this] { PollInput(); });
    render_ = application_->AddFrameService(FramePhase::Render, [this] { Render(); });
}

// Only the pointers are compared, so an application that is already gone is never dereferenced.
GameWindow::~GameWindow() {
    // An application that has gone took its services with it.
    if (Application::Current() != application_) return;
    HostWindow::ReportOpen(false);
    application_->RemoveFrameService(pollInput_);
    application_->RemoveFrameService(render_);
}

std::unique_ptr<GameWindow> GameWindow::Open(const std::string& title, std::string& error) {
    if (!Application::Current()) {
        error = "no application to show in a window: create the application first";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    if (!state->context.ok()) {
        error = state->context.error();
        return nullptr;
    }
    // SDL falls back to drivers that show nothing; only a video driver asked for by name
    // may stand in for a display.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool named = chosen && *chosen;
    if (!named && !DisplayAvailable()) {
        error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display to open a window on: ") + SDL_GetError();
        return nullptr;
    }
    state->videoStarted = true;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!named && (driver == "offscreen" || driver == "dummy")) {
        error = "no display to open a window on (SDL found only its '" + driver + "' video driver)";
        return nullptr;
    }
    state->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, Screen::width()),
                         std::max(1, Screen::height()), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!state->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(state->window, 320, 180);
    // Presenting waits for the display's refresh, so a window never draws faster than it shows.
    state->renderer = SDL_CreateRenderer(
        state->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (!state->renderer)
        state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!state->renderer) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_StopTextInput();
    if (RasterisesOnTheCpu(state->renderer)) {
        SDL_DestroyRenderer(state->renderer);
        state->renderer = nullptr;
        // The window's pixels as X shared memory, not another OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        state->composites = SDL_GetWindowSurface(state->window) != nullptr;
        if (!state->composites) {
            Debug::LogError(std::string("Drawing through the window's renderer (no window surface): ") +
                            SDL_GetError());
            state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_PRESENTVSYNC);
            if (!state->renderer) {
                error = std::string("cannot draw in the window: ") + SDL_GetError();
                return nullptr;
            }
        }
    }
    if (state->composites) {
        if (!state->PrepareSoftwareFrame()) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return nullptr;
        }
        return std::unique_ptr<GameWindow>(new GameWindow(std::move(state)));
    }
    SDL_RendererInfo info{};
    state->clipsExactly = SDL_GetRendererInfo(state->renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
    state->PrepareFrame();
    state->ui = std::make_unique<UiRenderer>(state->renderer);
    return std::unique_ptr<GameWindow>(new GameWindow(std::move(state)));
}

namespace {

// F11 and Alt+Enter belong to the window, not to the game.
bool IsFullScreenToggle(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    // The release is claimed like the press, so the game sees neither. If Alt is let go before
    // Enter, Enter's release does reach the bridge, which ignores it because that key was never
    // held.
    return key == SDLK_F11 || (enter && (event.key.keysym.mod & KMOD_ALT));
}

}  // namespace

// Returns true when the event is finished with. False lets PollInput pass it on to the bridge,
// even where this method has already acted on it.
bool GameWindow::HandleWindowEvent(const SDL_Event& event) {
    State& s = *state_;
    if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        Application::Quit();
        return true;
    }
    if (IsFullScreenToggle(event)) {
        // Holding the key must not flip the mode repeatedly. Only the wanted state changes here;
        // PollInput applies it at its next run.
        if (event.type == SDL_KEYDOWN && !event.key.repeat) HostWindow::SetFullScreen(!HostWindow::FullScreen());
        return true;
    }
    // There is no return here, because the touch still has to reach the bridge as pointer input.
    if (event.type == SDL_FINGERDOWN) HostWindow::ReportTouch();
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        // Both flags are needed: the first refills the whole texture, and the second gets the
        // result onto the window.
        s.redrawFrame = true;
        s.presentAgain = true;
        return true;
    }
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Key releases made while another window has the focus do not arrive here, so held
            // keys would otherwise stay down.
            s.input.ReleaseAll();
            HostWindow::ReportFocus(false);
            s.presentAgain = true;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            HostWindow::ReportFocus(true);
            s.presentAgain = true;
            return true;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            s.visible = false;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Asking for a present is enough, since Render works out the new viewport itself and
            // the texture keeps the screen's size.
            s.presentAgain = true;
            return false;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            s.visible = true;
            s.presentAgain = true;
            return false;
        default:
            return false;
    }
}

void GameWindow::PollInput() {
    State& s = *state_;
    if (HostWindow::FullScreen() != s.fullScreen) {
        s.fullScreen = HostWindow::FullScreen();
        s.ApplyFullScreen();
        s.presentAgain = true;
    }
    SDL_Rect viewport;
    s.UpdateMapping(viewport);
    SDL_Event event;
    // A hidden window draws nothing; the real clock's pacing is what keeps the frame from spinning.
    while (SDL_PollEvent(&event)) {
        if (!HandleWindowEvent(event)) s.input.Handle(event);
    }
}

namespace {

// Rows of `area` from the frame into the window's pixels at the same place. A 32-bit window
// format with the frame's colour channels takes them as they are (the alpha byte is unused).
void CopyToWindow(SDL_Surface* frame, SDL_Surface* window, const SDL_Rect& area) {
    const SDL_PixelFormat& f = *window->format;
    if (f.BytesPerPixel == 4 && f.Rmask == 0x00ff0000 && f.Gmask == 0x0000ff00 && f.Bmask == 0x000000ff) {
        const auto rowBytes = static_cast<std::size_t>(area.w) * 4;
        for (int y = area.y; y < area.y + area.h; ++y)
            std::memcpy(static_cast<Uint8*>(window->pixels) + static_cast<std::ptrdiff_t>(y) * window->pitch + area.x * 4,
                        static_cast<const Uint8*>(frame->pixels) + static_cast<std::ptrdiff_t>(y) * frame->pitch +
                            area.x * 4,
                        rowBytes);
        return;
    }
    SDL_Rect from = area, to = area;
    SDL_BlitSurface(frame, &from, window, &to);
}

// Each band of the frame into the window's pixels as soon as it is drawn.
class BandsToWindow final : public DrawnPart {
public:
    BandsToWindow(SDL_Surface* frame, SDL_Surface* window) : frame_(frame), window_(window) {}
    void Drawn(const SDL_Rect& part) override { CopyToWindow(frame_, window_, part); }

private:
    SDL_Surface* frame_;
    SDL_Surface* window_;
};

}  // namespace

void GameWindow::RenderSoftware(const SDL_Rect& viewport, bool moved) {
    State& s = *state_;
    SDL_Rect changedArea{};
    const bool changed = s.software.ui->Prepare(&changedArea) || s.redrawFrame;
    if (!changed && !moved && !s.presentAgain) return;
    SDL_Surface* pixels = SDL_GetWindowSurface(s.window);
    const SDL_Rect whole{0, 0, s.software.surface->w, s.software.surface->h};
    const bool oneToOne = pixels && viewport.x == 0 && viewport.y == 0 && viewport.w == whole.w &&
                          viewport.h == whole.h && pixels->w == whole.w && pixels->h == whole.h;
    const bool onlyChanges = oneToOne && !moved && !s.presentAgain && !s.redrawFrame;
    if (changed) {
        BandsToWindow toWindow(s.software.surface, pixels);
        s.software.ui->Draw(s.redrawFrame ? nullptr : &changedArea, onlyChanges ? &toWindow : nullptr);
        SDL_RenderFlush(s.software.renderer);
    }
    if (!pixels) {
        Debug::LogError(std::string("Cannot show the frame: ") + SDL_GetError());
        s.presentAgain = true;
        return;
    }
    if (onlyChanges) {
        if (changedArea.w > 0 && changedArea.h > 0) SDL_UpdateWindowSurfaceRects(s.window, &changedArea, 1);
    } else {
        if (oneToOne) {
            CopyToWindow(s.software.surface, pixels, whole);
        } else {
            SDL_FillRect(pixels, nullptr, SDL_MapRGB(pixels->format, 0, 0, 0));  // the letterbox bars
            SDL_Rect to = viewport;
            SDL_BlitScaled(s.software.surface, nullptr, pixels, &to);
        }
        SDL_UpdateWindowSurface(s.window);
    }
    s.Presented(viewport);
}

void GameWindow::Render() {
    State& s = *state_;
    if (!s.visible) return;
    if (!s.PrepareFrame()) return;
    if (s.composites) {
        SDL_Rect viewport;
        s.UpdateMapping(viewport);
        const bool moved = viewport.x != s.presentedViewport.x || viewport.y != s.presentedViewport.y ||
                           viewport.w != s.presentedViewport.w || viewport.h != s.presentedViewport.h;
        return RenderSoftware(viewport, moved);
    }
    SDL_Rect viewport;
    s.UpdateMapping(viewport);
    SDL_Rect changedArea{};
    const bool changed = s.ui->Prepare(&changedArea) || s.redrawFrame;
    const bool moved = viewport.x != s.presentedViewport.x || viewport.y != s.presentedViewport.y ||
                       viewport.w != s.presentedViewport.w || viewport.h != s.presentedViewport.h;
    if (!changed && !moved && !s.presentAgain) return;
    if (s.drawsDirectly) {
        // The back buffer is undefined after presenting, so it is drawn whole each time.
        s.ui->Draw();
    } else {
        if (changed) {
            // The frame texture keeps the last frame: only what differs is drawn again.
            const bool partly = s.clipsExactly && !s.redrawFrame;
            SDL_SetRenderTarget(s.renderer, s.frame);
            s.ui->Draw(partly ? &changedArea : nullptr);
            SDL_SetRenderTarget(s.renderer, nullptr);
        }
        int outputW = 0, outputH = 0, frameW = 0, frameH = 0;
        SDL_GetRendererOutputSize(s.renderer, &outputW, &outputH);
        SDL_QueryTexture(s.frame, nullptr, nullptr, &frameW, &frameH);
        if (viewport.x > 0 || viewport.y > 0 || viewport.w < outputW || viewport.h < outputH) {
            SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
            SDL_RenderClear(s.renderer);  // the letterbox bars
        }
        // Shown pixel for pixel, filtering would only cost time.
        const bool oneToOne = viewport.w == frameW && viewport.h == frameH;
        SDL_SetTextureScaleMode(s.frame, oneToOne ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_RenderCopy(s.renderer, s.frame, nullptr, &viewport);
    }
    SDL_RenderPresent(s.renderer);
    s.Presented(viewport);
}

std::uint64_t GameWindow::framesPresented() const { return state_->framesPresented; }

bool GameWindow::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    State& s = *state_;
    if (!s.shown) Render();
    if (s.composites && s.shown) return WritePng(s.software.surface, file, error);
    // A window hidden before it ever drew has no frame of its own to read.
    if (s.drawsDirectly || !s.frame || !s.shown) {
        // The window's own buffer cannot be read back after presenting: draw it again.
        if (!s.offscreen) s.offscreen = OffscreenRenderer::Create(error);
        return s.offscreen && s.offscreen->SaveScreenshot(file, error);
    }
    int width = 0, height = 0;
    SDL_QueryTexture(s.frame, nullptr, nullptr, &width, &height);
    SDL_Surface* surface = NewFrameSurface(width, height);
    if (!surface) {
        error = std::string("cannot read the frame: ") + SDL_GetError();
        return false;
    }
    SDL_SetRenderTarget(s.renderer, s.frame);
    const bool read =
        SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    SDL_SetRenderTarget(s.renderer, nullptr);
    bool ok = false;
    if (!read)
        error = std::string("cannot read the frame: ") + SDL_GetError();
    else
        ok = WritePng(surface, file, error);
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine::render
