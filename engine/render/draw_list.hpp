// One frame's drawing as the SDL calls it makes. Recording it first lets a frame that
// equals the last one drawn be skipped, and lets what an opaque full-screen layer hides
// go undrawn.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::render {

struct DrawCommand {
    enum class Kind : std::uint8_t { Clear, Gradient, Fill, Copy };
    Kind kind = Kind::Fill;
    bool coversTarget = false;  // paints every pixel of the target opaquely
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_Texture* texture = nullptr;
    SDL_Rect source{}, target{};
    SDL_Color color{};   // the fill, the clear, the texture's modulation or the gradient's top
    SDL_Color bottom{};  // the gradient's bottom

    bool operator==(const DrawCommand& other) const;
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

    // Draws into the renderer's current target, starting at the last command that hides
    // everything before it; only inside `clip` when one is given.
    void Draw(SDL_Renderer* renderer, const SDL_Rect* clip = nullptr) const;

    bool operator==(const DrawList& other) const;
    // The bounds of the pixels this frame draws otherwise than `other` (empty when equal).
    SDL_Rect DifferenceFrom(const DrawList& other) const;

private:
    bool Covers(SDL_Rect target) const;
    SDL_Rect Bounds(const DrawCommand& command) const;
    int width_ = 0, height_ = 0;
    std::vector<DrawCommand> commands_;
};

}  // namespace engine::render
