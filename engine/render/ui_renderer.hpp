// Draws the user-interface model with an SDL renderer: a backdrop, then every active canvas
// back to front, each in object-tree order, at the engine's screen size. Images (colour,
// sprites, filled, "_Progress" bars, scrolling "_MainTex" offsets), text (rich text,
// alignment, wrapping) and the looks of selectables per state, with a focus ring around
// the selected one so remote-control focus is always visible.
#pragma once

#include <memory>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine::render {

class DrawnPart;

class UiRenderer {
public:
    // `renderer` must outlive this object; DrawFrame draws into its current target, which
    // must be the engine's screen size. Needs an SdlContext alive. `softwareTarget`: the
    // ARGB8888 surface that `renderer`, SDL's software renderer, draws into; pictures are
    // then copied on the CPU directly, with the same pixels, and changed areas clip exactly.
    explicit UiRenderer(SDL_Renderer* renderer, SDL_Surface* softwareTarget = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Builds the frame from the model as it stands, without drawing; true when it would
    // draw anything other than the frame last drawn (always before the first). `changed`,
    // when given, receives the bounds of what differs, grown where needed so that drawing
    // inside it gives the very pixels of drawing the whole frame.
    bool Prepare(SDL_Rect* changed = nullptr);
    // Draws the frame last prepared; only inside `clip` when given, for a target that
    // still holds the frame drawn before. `drawn` hears of each part as soon as it is drawn.
    void Draw(const SDL_Rect* clip = nullptr, DrawnPart* drawn = nullptr);
    void DrawFrame();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::render
