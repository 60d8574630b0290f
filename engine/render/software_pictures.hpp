// Copies of pictures drawn on the CPU, for a UI renderer whose SDL renderer is SDL's software
// renderer on a surface it knows. It keeps each picture's pixels and, for smoothly scaled
// pictures, the stretch at the size drawn: SDL's renderer stretches again on every copy,
// which costs many times the copy. SDL blends a smooth stretch in two steps (stretch, then
// an unscaled copy), so copying a kept stretch gives the same pixels and clips exactly. The
// common copies (a picture with its own alpha, tinted or not, and a rounded box's edges
// stretched from single pixels) are blended here with SDL's own arithmetic, several pixels
// at a time (eight with AVX2); every other copy is SDL's surface blit, as its renderer would
// make it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/draw_list.hpp"

namespace engine::render {

class SoftwarePictures {
public:
    // `renderer` draws into `target`; both outlive this object.
    SoftwarePictures(SDL_Renderer* renderer, SDL_Surface* target)
        : renderer_(renderer), target_(target), row_(static_cast<std::size_t>(target->w)) {}
    ~SoftwarePictures();
    SoftwarePictures(const SoftwarePictures&) = delete;
    SoftwarePictures& operator=(const SoftwarePictures&) = delete;

    // Keeps `pixels` (taken over) as the picture of `texture`, in the texture's format.
    void Keep(SDL_Texture* texture, SDL_Surface* pixels);
    // Drops what is kept of a texture about to be destroyed.
    void Forget(SDL_Texture* texture);
    // Draws a copy as SDL's software renderer would, inside `clip` when given; false when
    // the renderer must draw it (a picture not kept, or scaled without smoothing).
    bool Copy(const DrawCommand& command, const SDL_Rect* clip);
    // Fills a rectangle as SDL's software renderer fills it (opaque colours replace, others
    // blend), inside `clip` when given.
    void FillRect(const DrawCommand& command, const SDL_Rect* clip);
    // Whether Copy draws `command` with the very pixels clipped or whole.
    bool ClipsExactly(const DrawCommand& command) const;
    // Whether Copy draws `command` exactly in parts, each as cheaply as the whole would cost
    // for that part: it clips exactly and needs no stretch that is not kept.
    bool DrawsInParts(const DrawCommand& command) const;
    // Lets go of the stretches not drawn in the last `keepFrames` frames.
    void EndFrame(std::uint64_t keepFrames);

private:
    struct Key {
        SDL_Texture* texture;
        int x, y, w, h, width, height;
        bool operator==(const Key&) const = default;
    };
    // A stretch's pixels, kept in a buffer that is reused for the next stretch it holds.
    struct Stretch {
        Key key{};
        bool holds = false;
        std::uint64_t lastUsed = 0;
        std::vector<Uint32> pixels;
        SDL_Surface* surface = nullptr;
    };
    // A stretch not asked for lately is made in the scratch slot and kept in a slot of its
    // own only when it is asked for again soon: a fighter moving in depth needs a new size
    // nearly every frame. Slots are made once, so drawing allocates nothing after warm-up.
    static constexpr std::size_t kKeptStretches = 48;
    static constexpr std::size_t kKeptBytes = 64u << 20;
    // Stretches `pixels` into `slot`; null when SDL cannot.
    static SDL_Surface* Fill(Stretch& slot, SDL_Surface* pixels, SDL_Rect source, int width, int height);
    static void Empty(Stretch& slot);
    std::size_t KeptBytes() const;
    SDL_Surface* Stretched(SDL_Texture* texture, SDL_Surface* pixels, SDL_Rect source, int width, int height);
    // A point-sampled copy in which each target pixel takes one source pixel wherever it is
    // clipped: each side unscaled or stretched from a single pixel (a rounded box's edges).
    static bool Replicates(const DrawCommand& command);
    // Whether such a copy of `from` is drawn here, with SDL's pixels.
    bool TakesReplicated(const DrawCommand& command, const SDL_Surface& from) const;
    // Draws such a copy as SDL would; false (nothing drawn) when it is not taken.
    bool BlitReplicated(SDL_Surface* from, const DrawCommand& command, const SDL_Rect* clip);
    // `source` of `from` unscaled at `to`, with the command's tint and blend.
    void Blit(SDL_Surface* from, SDL_Rect source, const DrawCommand& command, SDL_Rect to, const SDL_Rect* clip);

    SDL_Renderer* renderer_;
    SDL_Surface* target_;
    std::uint64_t frame_ = 0;
    std::unordered_map<SDL_Texture*, SDL_Surface*> pictures_;
    std::vector<Stretch> kept_ = std::vector<Stretch>(kKeptStretches);
    Stretch scratch_;
    std::array<Key, 64> recent_{};
    std::size_t nextRecent_ = 0;
    std::vector<Uint32> row_;  // a row of one repeated source pixel, as wide as the target
};

// `from` of `source` blended over `target` at (x, y), only inside `clip`, as SDL's surface
// blit blends: an RGBA8888 picture with no tint; an RGBA8888 or ARGB8888 one with `tint`
// (not white and opaque). Exposed for their test against SDL.
void BlendRgbaOverArgb(const SDL_Surface& source, SDL_Rect from, SDL_Surface& target, int x, int y,
                       const SDL_Rect& clip);
void BlendTintedOverArgb(const SDL_Surface& source, SDL_Rect from, SDL_Surface& target, int x, int y,
                         const SDL_Rect& clip, SDL_Color tint);

}  // namespace engine::render
