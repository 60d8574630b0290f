// One frame's drawing as the SDL calls it makes. Recording it first lets a frame that
// equals the last one drawn be skipped, and lets what an opaque full-screen layer hides
// go undrawn.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::render {

class SoftwarePictures;

struct DrawCommand {
    enum class Kind : std::uint8_t { Clear, Gradient, Fill, Copy };
    Kind kind = Kind::Fill;
    bool coversTarget = false;  // paints every pixel of the target opaquely
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_Texture* texture = nullptr;
    SDL_Rect source{}, target{};
    SDL_Color color{};   // the fill, the clear, the texture's modulation or the gradient's top
    SDL_Color bottom{};  // the gradient's bottom
    // A wrapped copy: the picture at the target's size, shifted left and up by `shift`
    // target pixels, what leaves one side coming in at the other.
    bool wraps = false;
    SDL_Point shift{};

    bool operator==(const DrawCommand& other) const;
};

// Calls `piece(from, to)` for the up to four unscaled pieces of a wrapped copy: `from` in
// the picture at the target's size, `to` on the target.
template <class Piece>
void ForEachWrappedPiece(const DrawCommand& c, Piece piece) {
    const int xs[2][2] = {{c.shift.x, c.target.w - c.shift.x}, {0, c.shift.x}};
    const int ys[2][2] = {{c.shift.y, c.target.h - c.shift.y}, {0, c.shift.y}};
    int toX = c.target.x;
    for (const auto& x : xs) {
        int toY = c.target.y;
        for (const auto& y : ys) {
            if (x[1] > 0 && y[1] > 0) piece(SDL_Rect{x[0], y[0], x[1], y[1]}, SDL_Rect{toX, toY, x[1], y[1]});
            toY += y[1];
        }
        toX += x[1];
    }
}

// Told of each part of the frame as soon as it is drawn, while its pixels are still in cache.
class DrawnPart {
public:
    virtual void Drawn(const SDL_Rect& part) = 0;

protected:
    ~DrawnPart() = default;
};

class DrawList {
public:
    // Starts a frame for a target of `width`x`height` pixels.
    void Begin(int width, int height);
    void AddClear(SDL_Color color);
    // A vertical gradient over the whole target.
    void AddGradient(SDL_Color top, SDL_Color bottom);
    void AddFill(SDL_Rect target, SDL_Color color);
    // `opaqueTexture`: every pixel of the texture has full alpha.
    void AddCopy(SDL_Texture* texture, SDL_Rect source, SDL_Rect target, SDL_Color modulation, SDL_BlendMode blend,
                 bool opaqueTexture);
    // A scrolling picture: `source` stretched once to the target's size and moved by whole
    // pixels, so each step of the scroll is a shift of one picture, not a new stretch.
    void AddWrappedCopy(SDL_Texture* texture, SDL_Rect source, SDL_Rect target, SDL_Point shift,
                        SDL_Color modulation, bool opaqueTexture);

    // Draws into the renderer's current target, starting at the last command that hides
    // everything before it; only inside `clip` when one is given. With `pictures` (SDL's
    // software renderer only), the copies it can draw are drawn there, and the frame is
    // drawn in bands of rows, each through every layer before the next, so that the band
    // stays in the processor's cache; `drawn`, when given, hears of each band.
    void Draw(SDL_Renderer* renderer, const SDL_Rect* clip = nullptr, SoftwarePictures* pictures = nullptr,
              DrawnPart* drawn = nullptr) const;
    // `area` grown until drawing inside it gives exactly the pixels of drawing everything:
    // a scaled picture that SDL's software renderer does not clip exactly, or a gradient,
    // lies wholly inside or outside it.
    SDL_Rect ExactClip(SDL_Rect area, const SoftwarePictures* pictures) const;

    bool operator==(const DrawList& other) const;
    // The bounds of the pixels this frame draws otherwise than `other` (empty when equal).
    SDL_Rect DifferenceFrom(const DrawList& other) const;

private:
    bool Covers(SDL_Rect target) const;
    // The last command that hides everything before it.
    std::size_t FirstDrawn() const;
    void DrawCommands(SDL_Renderer* renderer, const SDL_Rect* clip, SoftwarePictures* pictures) const;
    // The first row at or below `row` where no command that must be drawn whole is cut.
    int BandEnd(int row, const SDL_Rect& area, const SoftwarePictures& pictures) const;
    SDL_Rect Bounds(const DrawCommand& command) const;
    int width_ = 0, height_ = 0;
    std::vector<DrawCommand> commands_;
};

}  // namespace engine::render
