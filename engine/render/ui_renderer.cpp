#include "engine/render/ui_renderer.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/fonts.hpp"
#include "engine/render/rich_text.hpp"
#include "engine/render/software_pictures.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"

namespace engine::render {
namespace {

// Cached pictures unused for this many frames are freed: texts and shapes always, pictures
// of textures still loaded only while all the pictures kept are larger than this.
constexpr std::uint64_t kEvictAfterFrames = 180;
constexpr std::size_t kKeptPictureBytes = 64u << 20;

// The look added on top of the model's state tints (in screen pixels at scale 1).
constexpr Color kFocusRing{1.0f, 0.86f, 0.30f, 1};
// Drawn under the ring and one pixel larger on both its edges, so the ring keeps a dark outline on
// bright backgrounds.
constexpr Color kFocusHalo{0, 0, 0, 0.45f};
constexpr float kFocusGap = 4, kFocusWidth = 3, kFocusRadius = 10;
constexpr float kHoverGlow = 0.14f;
constexpr Color kBackdropTop{0.10f, 0.12f, 0.21f, 1}, kBackdropBottom{0.03f, 0.04f, 0.08f, 1};

Uint8 Channel(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }
SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Whole pixels, so adjacent slices neither gap nor overlap.
SDL_Rect Snap(Rect r) {
    // Rounds the edges, not the size. A slice at x 10.4 with width 10.2 covers 10 to 21, and a
    // neighbour starting at 20.6 starts at 21 too; rounding the width by itself would give 10 and
    // leave a gap.
    const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    const int x1 = static_cast<int>(std::lround(r.x + r.width)), y1 = static_cast<int>(std::lround(r.y + r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

FontFace FaceOf(bool bold, bool italic) {
    if (bold && italic) return FontFace::BoldItalic;
    if (bold) return FontFace::Bold;
    return italic ? FontFace::Italic : FontFace::Regular;
}

// Keeps climbing after the first hit, so the outermost canvas wins when canvases are nested. Null
// when neither the object nor an ancestor has one.
const Canvas* RootCanvasOf(const GameObject& object) {
    const Canvas* found = nullptr;
    for (const GameObject* current = &object; current; current = current->parent())
        if (auto* canvas = current->GetComponent<Canvas>()) found = canvas;
    return found;
}

// The local scale of an object and its ancestors below the root canvas (text follows it).
float AccumulatedScale(const GameObject& object) {
    // The loop stops at the object without a parent, so the topmost object's own scale is left
    // out; DrawText multiplies in the canvas scale factor instead. Only y counts, and a mirrored
    // (negative) scale still gives a positive text size.
    float scale = 1;
    for (const GameObject* current = &object; current && current->parent(); current = current->parent())
        scale *= std::fabs(current->transform.localScale.y);
    return scale;
}

// Appends in parent-before-child order without clearing `out`. An inactive or dying object hides
// its whole subtree, since the children are not visited.
void CollectSelectables(const GameObject& object, std::vector<const Selectable*>& out) {
    if (!object.activeSelf() || object.IsDestroying()) return;
    for (const auto& component : object.components())
        if (auto* selectable = dynamic_cast<const Selectable*>(component.get())) out.push_back(selectable);
    for (auto* child : object.children()) CollectSelectables(*child, out);
}

// The shape's `param` depends on the kind: unused for Solid, the stroke width for Ring, and the
// reach of the fade on either side of the edge for Blur.
enum class ShapeKind { Solid, Ring, Blur };

// How a graphic's controlling selectable affects it. The defaults stand for a graphic that no
// selectable targets: no tint and no hover glow.
struct Look {
    const Selectable* selectable = nullptr;
    Selectable::State state = Selectable::State::Normal;
};

// A stretch of one line with a single face, size and colour, drawn as one picture. It keeps the
// face and size, not a font pointer, so a cached line holds no font that the font cache might
// release.
struct TextSegment {
    std::string text;
    FontFace face = FontFace::Regular;
    int pixelSize = 0;
    Color color;
    int width = 0;
};

// The ascent is the largest among the segments and sets the shared baseline. `hasWords` tells a
// line that may wrap from one that holds nothing but spaces so far.
struct TextLine {
    std::vector<TextSegment> segments;
    int width = 0;
    int ascent = 0;
    int height = 0;
    bool hasWords = false;
};

// Whether every pixel of a picture has full alpha.
bool AllOpaque(SDL_Surface* surface) {
    // Must come before the format test: a colour key makes pixels transparent even in a format
    // that has no alpha channel.
    if (SDL_HasColorKey(surface)) return false;
    if (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format)) return true;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    // When the pixels cannot be inspected, the picture counts as not opaque.
    if (!argb) return false;
    bool opaque = true;
    for (int y = 0; y < argb->h && opaque; ++y) {
        // Rows are stepped by pitch in bytes, because SDL may pad them beyond width times four.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w && opaque; ++x) opaque = (row[x] >> 24) == 0xff;
    }
    SDL_FreeSurface(argb);
    return opaque;
}

}  // namespace

struct UiRenderer::State {
    SDL_Renderer* renderer;
    // Only on a known software target (a GPU clips exactly and draws fast anyway).
    std::unique_ptr<SoftwarePictures> onCpu;
    FontCache fonts;
    // Raised once per Prepare; the `lastUsed` fields are measured against it.
    std::uint64_t frame = 0;

    DrawList list;   // the frame being prepared
    DrawList drawn;  // the frame last drawn
    // Counts the textures freed: a freed texture's address may come back with other pixels,
    // so a list naming the same addresses is not the same picture then (a new texture at a
    // new address is a difference the lists show by themselves).
    std::uint64_t textureGeneration = 0;
    // The value of `textureGeneration` at the last Draw. When the two differ, comparing the lists
    // proves nothing and the whole screen counts as changed.
    std::uint64_t drawnGeneration = 0;
    bool everDrawn = false;
    // Keyed by address, so an entry has to go when its texture does; a translucent texture created
    // later at the same address would otherwise be taken for opaque.
    std::unordered_set<const SDL_Texture*> opaqueTextures;

    // A set `source` means creation has been tried. A null `texture` beside it records a failure,
    // which is remembered until the entry is evicted.
    struct PictureEntry {
        std::shared_ptr<const Texture> source;  // keeps the key's address from being reused
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<const Texture*, PictureEntry> pictures;
    // Names already logged as undrawable. Eviction does not clear it, so a picture that fails
    // again after being evicted is not reported again.
    std::unordered_set<std::string> reportedPictures;

    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUsed = 0;
    };
    // Found by face, size and text without building a key, so a frame allocates nothing.
    struct TextKey {
        FontFace face;
        int pixelSize;
        std::string_view text;
        bool operator==(const TextKey&) const = default;
    };
    struct TextKeyHash {
        using is_transparent = void;
        std::size_t operator()(const TextKey& k) const {
            return std::hash<std::string_view>{}(k.text) * 31 + static_cast<std::size_t>(k.face) * 7919 +
                   static_cast<std::size_t>(k.pixelSize);
        }
    };
    // The key's text views the entry's own copy.
    struct TextEntryWithText {
        std::string text;
        TextEntry entry;
    };
    std::unordered_map<TextKey, std::unique_ptr<TextEntryWithText>, TextKeyHash> texts;
    // These carry no last-used frame; Evict drops them all together once there are more than 256.
    std::map<std::tuple<ShapeKind, int, int>, SDL_Texture*> shapes;

    // Each selectable's target graphic, sorted for lookup; kept between frames.
    struct Target {
        const Graphic* graphic;
        std::size_t order;  // of the selectable, so the last one naming a graphic wins
        const Selectable* selectable;
    };
    std::vector<Target> targets;
    std::vector<Graphic*> graphics;
    std::vector<const Selectable*> selectables;
    std::vector<TextLine> lines;

    // A label's lines as last laid out, with what they were laid out from.
    struct LayoutEntry {
        std::string text;
        bool richText = false;
        FontStyle fontStyle = FontStyle::Normal;
        int fontSize = 0;
        float pixelsPerUnit = 0;
        // Part of the comparison because the colour is written into the segments: a label that
        // fades is laid out again at each step.
        Color color;
        int boxWidth = 0;
        std::vector<TextLine> lines;
        std::uint64_t lastUsed = 0;
    };
    // The key is only an address and is not dereferenced. A new label at a reused address is still
    // handled correctly, because the entry's contents are compared with the label before its lines
    // are used.
    std::unordered_map<const Text*, LayoutEntry> layouts;

    State(SDL_Renderer* r, SDL_Surface* softwareTarget) : renderer(r) {
        if (softwareTarget) onCpu = std::make_unique<SoftwarePictures>(renderer, softwareTarget);
    }

    ~State() {
        onCpu.reset();
        for (auto& [key, entry] : pictures)
            if (entry.texture) SDL_DestroyTexture(entry.texture);
        for (auto& [key, held] : texts)
            if (held->entry.texture) SDL_DestroyTexture(held->entry.texture);
        for (auto& [key, texture] : shapes)
            if (texture) SDL_DestroyTexture(texture);
    }

    void Evict() {
        for (auto it = texts.begin(); it != texts.end();) {
            if (frame - it->second->entry.lastUsed > kEvictAfterFrames) {
                Destroy(it->second->entry.texture);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
        // A picture of a texture still loaded elsewhere is likely drawn again (a fighter's
        // pose between two hits): it stays while the pictures kept are few.
        std::size_t pictureBytes = 0;
        for (const auto& [key, entry] : pictures) pictureBytes += PictureBytes(entry.texture);
        for (auto it = pictures.begin(); it != pictures.end();) {
            const bool loaded = it->second.source.use_count() > 1;
            if (frame - it->second.lastUsed > kEvictAfterFrames && (!loaded || pictureBytes > kKeptPictureBytes)) {
                pictureBytes -= PictureBytes(it->second.texture);
                Destroy(it->second.texture);
                it = pictures.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(layouts, [this](const auto& entry) { return frame - entry.second.lastUsed > kEvictAfterFrames; });
        if (shapes.size() > 256) {
            for (auto& [key, texture] : shapes) Destroy(texture);
            shapes.clear();
        }
        fonts.Trim();
    }

    static std::size_t PictureBytes(SDL_Texture* texture) {
        int w = 0, h = 0;
        if (!texture || SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0) return 0;
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    }

    void Destroy(SDL_Texture* texture) {
        if (!texture) return;
        if (onCpu) onCpu->Forget(texture);
        SDL_DestroyTexture(texture);
        opaqueTextures.erase(texture);
        ++textureGeneration;
    }

    // ---- pictures ---------------------------------------------------------------------

    SDL_Texture* PictureFor(const std::shared_ptr<const Texture>& source) {
        if (!source) return nullptr;
        auto& entry = pictures[source.get()];
        entry.lastUsed = frame;
        // Tests the source and not the texture, so a failed picture is not loaded again every
        // frame.
        if (entry.source) return entry.texture;
        entry.source = source;
        entry.texture = CreatePicture(*source);
        return entry.texture;
    }

    SDL_Texture* CreatePicture(const Texture& source) {
        SDL_Texture* texture = nullptr;
        std::string problem;
        if (source.IsGenerated()) {
            const auto& pixels = source.Pixels();
            const auto expected = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
            if (source.width <= 0 || source.height <= 0 || pixels.size() != expected) {
                problem = "its pixels do not match its size";
            } else {
                // 0xRRGGBBAA words are SDL's packed RGBA8888, whatever the byte order.
                texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC, source.width,
                                            source.height);
                if (texture && SDL_UpdateTexture(texture, nullptr, pixels.data(), source.width * 4) != 0) {
                    SDL_DestroyTexture(texture);
                    texture = nullptr;
                }
                if (!texture) problem = SDL_GetError();
                const bool opaque = std::all_of(pixels.begin(), pixels.end(),
                                                [](std::uint32_t rgba) { return (rgba & 0xffu) == 0xffu; });
                if (texture && opaque) opaqueTextures.insert(texture);
                if (texture && onCpu) KeepPixels(texture, pixels, source.width, source.height);
            }
        } else if (!source.file.empty()) {
            if (SDL_Surface* surface = IMG_Load(source.file.c_str())) {
                texture = SDL_CreateTextureFromSurface(renderer, surface);
                if (texture && AllOpaque(surface)) opaqueTextures.insert(texture);
                if (texture && onCpu) KeepConverted(texture, surface);
                SDL_FreeSurface(surface);
                if (!texture) problem = SDL_GetError();
            } else {
                problem = IMG_GetError();
            }
        } else {
            problem = "it has neither pixels nor a file";
        }
        if (texture) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(
                texture, source.filterMode == Texture::FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        } else if (reportedPictures.insert(source.name).second) {
            Debug::LogError("Texture '" + source.name + "' cannot be drawn: " + problem);
        }
        return texture;
    }

    // `pixels`: `width` x `height` RGBA8888 words, as the texture was made from.
    void KeepPixels(SDL_Texture* texture, const std::vector<std::uint32_t>& pixels, int width, int height) {
        SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA8888);
        if (!copy) return;
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<Uint8*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch,
                        pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                        static_cast<std::size_t>(width) * 4);
        onCpu->Keep(texture, copy);
    }

    // In the texture's own format, converted as SDL converted it when the texture was made.
    void KeepConverted(SDL_Texture* texture, SDL_Surface* surface) {
        Uint32 format = 0;
        if (SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) != 0) return;
        onCpu->Keep(texture, SDL_ConvertSurfaceFormat(surface, format, 0));
    }

    // ---- shapes -----------------------------------------------------------------------

    // A white square of side 2K+1 whose alpha is a rounded rectangle's coverage; drawn as
    // nine slices, its one-pixel middle row and column stretch without blurring.
    SDL_Texture* Shape(ShapeKind kind, int radius, int param) {
        const auto key = std::make_tuple(kind, radius, param);
        if (const auto it = shapes.find(key); it != shapes.end()) return it->second;
        const int inset = kind == ShapeKind::Blur ? param : 0;
        const int k = kind == ShapeKind::Blur ? radius + 2 * param : radius;
        const int side = 2 * k + 1;
        std::vector<Uint32> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        const float centre = static_cast<float>(side) / 2, half = centre - static_cast<float>(inset);
        const float r = static_cast<float>(radius);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float qx = std::fabs(static_cast<float>(x) + 0.5f - centre) - (half - r);
                const float qy = std::fabs(static_cast<float>(y) + 0.5f - centre) - (half - r);
                const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
                const float distance = outside + std::min(std::max(qx, qy), 0.0f) - r;
                float alpha = 0;
                switch (kind) {
                    case ShapeKind::Solid:
                        alpha = std::clamp(0.5f - distance, 0.0f, 1.0f);
                        break;
                    case ShapeKind::Ring:
                        alpha = std::clamp(0.5f - distance, 0.0f, 1.0f) *
                                std::clamp(0.5f + distance + static_cast<float>(param), 0.0f, 1.0f);
                        break;
                    case ShapeKind::Blur: {
                        const float blur = static_cast<float>(std::max(param, 1));
                        const float t = std::clamp((blur - distance) / (2 * blur), 0.0f, 1.0f);
                        alpha = t * t * (3 - 2 * t);
                        break;
                    }
                }
                pixels[static_cast<std::size_t>(y * side + x)] = 0xffffff00u | Channel(alpha);
            }
        }
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC, side, side);
        if (texture) {
            SDL_UpdateTexture(texture, nullptr, pixels.data(), side * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            if (onCpu) KeepPixels(texture, pixels, side, side);
        }
        shapes[key] = texture;
        return texture;
    }

    // Pictures, text and shapes all reach the list through here. The opaque flag describes the
    // texture's own pixels; a translucent tint travels separately in the colour.
    void Copy(SDL_Texture* texture, SDL_Rect src, SDL_Rect dst, Color color,
              SDL_BlendMode blend = SDL_BLENDMODE_BLEND) {
        list.AddCopy(texture, src, dst, ToSdl(color), blend, opaqueTextures.contains(texture));
    }

    // Corners are copied at their own size and the strips between them are stretched. With k 10
    // and a 100 by 40 rectangle, the corners are 10 by 10, the top and bottom strips 80 wide and
    // the side strips 20 high. A rectangle smaller than two corners is skipped, as they would
    // overlap.
    void DrawNineSlice(SDL_Texture* texture, int k, SDL_Rect d, Color color, bool hollow) {
        if (!texture || d.w < 2 * k || d.h < 2 * k) return;
        const int midW = d.w - 2 * k, midH = d.h - 2 * k;
        auto copy = [&](SDL_Rect src, SDL_Rect dst) { Copy(texture, src, dst, color); };
        copy({0, 0, k, k}, {d.x, d.y, k, k});
        copy({k + 1, 0, k, k}, {d.x + d.w - k, d.y, k, k});
        copy({0, k + 1, k, k}, {d.x, d.y + d.h - k, k, k});
        copy({k + 1, k + 1, k, k}, {d.x + d.w - k, d.y + d.h - k, k, k});
        copy({k, 0, 1, k}, {d.x + k, d.y, midW, k});
        copy({k, k + 1, 1, k}, {d.x + k, d.y + d.h - k, midW, k});
        copy({0, k, k, 1}, {d.x, d.y + k, k, midH});
        copy({k + 1, k, k, 1}, {d.x + d.w - k, d.y + k, k, midH});
        // A ring's middle is transparent, so copying it would cover the largest area for no
        // effect.
        if (!hollow) copy({k, k, 1, 1}, {d.x + k, d.y + k, midW, midH});
    }

    void FillRect(SDL_Rect d, Color color) { list.AddFill(d, ToSdl(color)); }

    void FillRounded(SDL_Rect d, int radius, Color color) {
        // Limits the radius to half the shorter side, so the nine slices fit: a 30 by 12 box with
        // radius 10 gets 6 and rounded ends. Below 1 a plain fill does the same job.
        radius = std::min(radius, std::min(d.w, d.h) / 2);
        if (radius < 1) return FillRect(d, color);
        DrawNineSlice(Shape(ShapeKind::Solid, radius, 0), radius, d, color, false);
    }

    void StrokeRounded(SDL_Rect d, int radius, int width, Color color) {
        // The radius may not be less than the stroke width, or part of the stroke would fall in
        // the middle slice, which is not drawn. Raising it can make it too big again: a box 4 high
        // with width 3 gets radius 3, needs 6, and is left undrawn by the next line.
        radius = std::max(std::min(radius, std::min(d.w, d.h) / 2), width);
        if (d.w < 2 * radius || d.h < 2 * radius) return;
        DrawNineSlice(Shape(ShapeKind::Ring, radius, width), radius, d, color, true);
    }

    // Has to be the first thing in the list, since the clear wipes whatever was drawn before it.
    void FillBackdrop() {
        list.AddClear(ToSdl(kBackdropBottom));
        list.AddGradient(ToSdl(kBackdropTop), ToSdl(kBackdropBottom));
    }

    // ---- images -----------------------------------------------------------------------

    // Draws the left `fraction` of a picture (or of a plain or rounded rectangle).
    void DrawPart(SDL_Texture* texture, SDL_Rect src, SDL_Rect dst, float fraction, Color color, int radius,
                  SDL_BlendMode blend = SDL_BLENDMODE_BLEND) {
        // The fraction is cut in whole target pixels: 0.25 of a 200-pixel box is 50.
        const int width = static_cast<int>(std::lround(static_cast<float>(dst.w) * std::clamp(fraction, 0.0f, 1.0f)));
        if (width <= 0 || dst.h <= 0) return;
        const SDL_Rect part{dst.x, dst.y, width, dst.h};
        if (!texture) {
            // The radius is limited again for the cut part, so a sliver 6 wide with radius 10 is
            // drawn with radius 3.
            if (radius > 0)
                FillRounded(part, radius, color);
            else
                FillRect(part, color);
            return;
        }
        // The source is cut in the same proportion, so the picture is uncovered and not squeezed:
        // 50 of 200 target pixels take 16 of 64 source columns. At least one column is kept, so
        // the source does not become empty.
        SDL_Rect from = src;
        if (width < dst.w)
            from.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.w) * width / dst.w)));
        Copy(texture, from, part, color, blend);
    }

    // A picture whose texture coordinates are shifted by `offset` (in texture widths),
    // wrapping around, as a scrolling material draws it.
    void DrawWrapped(SDL_Texture* texture, SDL_Rect src, SDL_Rect dst, Vector2 offset, Color color) {
        auto fract = [](float v) { return v - std::floor(v); };
        const float u = fract(offset.x), v = fract(-offset.y);  // texture v grows upwards
        if (onCpu) {
            // On the CPU a new stretch per scroll step would cost more than all the rest.
            const SDL_Point shift{static_cast<int>(std::lround(u * static_cast<float>(dst.w))),
                                  static_cast<int>(std::lround(v * static_cast<float>(dst.h)))};
            list.AddWrappedCopy(texture, src, dst, shift, ToSdl(color), opaqueTextures.contains(texture));
            return;
        }
        const int splitSrcX = static_cast<int>(std::lround(u * static_cast<float>(src.w)));
        const int splitSrcY = static_cast<int>(std::lround(v * static_cast<float>(src.h)));
        const int splitDstX = static_cast<int>(std::lround((1 - u) * static_cast<float>(dst.w)));
        const int splitDstY = static_cast<int>(std::lround((1 - v) * static_cast<float>(dst.h)));
        const int xs[2][4] = {{src.x + splitSrcX, src.w - splitSrcX, dst.x, splitDstX},
                              {src.x, splitSrcX, dst.x + splitDstX, dst.w - splitDstX}};
        const int ys[2][4] = {{src.y + splitSrcY, src.h - splitSrcY, dst.y, splitDstY},
                              {src.y, splitSrcY, dst.y + splitDstY, dst.h - splitDstY}};
        for (const auto& x : xs)
            for (const auto& y : ys) {
                if (x[1] <= 0 || y[1] <= 0 || x[3] <= 0 || y[3] <= 0) continue;
                Copy(texture, {x[0], y[0], x[1], y[1]}, {x[2], y[2], x[3], y[3]}, color);
            }
    }

    // Colours multiply: the image's own, then the selectable's state tint, then the material's
    // `_Color`. The result decides how the body is drawn, and a hover glow may be added on top.
    void DrawImage(const Image& image, const Rect& screen, float scale, const Look& look) {
        Color color = image.color;
        if (look.selectable) color = Multiply(color, look.selectable->StateTint());
        const Material* material = image.material.get();
        if (material && material->HasProperty("_Color")) color = Multiply(color, material->GetColor("_Color"));
        // Around this value the alpha byte rounds to 0, so nothing visible is lost.
        if (color.a <= 0.002f) return;
        SDL_Rect dst = Snap(screen);
        if (dst.w <= 0 || dst.h <= 0) return;

        SDL_Texture* texture = image.sprite ? PictureFor(image.sprite->texture) : nullptr;
        SDL_Rect src{0, 0, 1, 1};
        if (texture) {
            int tw = 0, th = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
            const Rect& r = image.sprite->rect;
            src = {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
            // The position is clamped before the size, which leaves room for at least one pixel
            // and keeps the size limits in order. In a 64-wide texture, a sprite at x 60 with
            // width 10 is cut to 4.
            src.x = std::clamp(src.x, 0, tw - 1);
            src.y = std::clamp(src.y, 0, th - 1);
            src.w = std::clamp(src.w, 1, tw - src.x);
            src.h = std::clamp(src.h, 1, th - src.y);
            // Fits the sprite inside the box, centred, without distortion: a square sprite in a
            // 200 by 100 box becomes 100 by 100, moved 50 to the right.
            if (image.preserveAspect) {
                const float aspect = static_cast<float>(src.w) / static_cast<float>(src.h);
                Rect fitted = screen;
                if (screen.width / screen.height > aspect) {
                    fitted.width = screen.height * aspect;
                    fitted.x += (screen.width - fitted.width) / 2;
                } else {
                    fitted.height = screen.width / aspect;
                    fitted.y += (screen.height - fitted.height) / 2;
                }
                dst = Snap(fitted);
            }
        }
        // Corner rounding applies only to boxes without a picture; a texture brings its own
        // outline.
        const int radius = texture ? 0 : static_cast<int>(std::lround(image.cornerRadius * scale));
        const float fill = image.type == Image::Type::Filled ? math::Clamp01(image.fillAmount) : 1.0f;

        if (material && material->HasProperty("_Progress")) {
            // A bar: its unfilled part is a darker track of the same colour.
            const Color track{color.r * 0.22f, color.g * 0.22f, color.b * 0.22f, color.a * 0.75f};
            // The track goes first and at full width, so the bright part covers its left end. With
            // fill 1 and progress 0.3, a 200-pixel bar shows 60 bright pixels.
            DrawPart(texture, src, dst, 1, track, radius);
            DrawPart(texture, src, dst, fill * math::Clamp01(material->GetFloat("_Progress")), color, radius);
        } else if (texture && material && (material->mainTextureOffset.x != 0 || material->mainTextureOffset.y != 0) &&
                   fill >= 1) {
            // Taken only for a completely filled image; a partly filled one goes through DrawPart,
            // which ignores the offset.
            DrawWrapped(texture, src, dst, material->mainTextureOffset, color);
        } else {
            DrawPart(texture, src, dst, fill, color, radius);
        }

        if (look.state == Selectable::State::Highlighted) {
            // Follows the image's alpha, so the glow fades out together with the image.
            const Color glow{1, 1, 1, kHoverGlow * color.a};
            // Additive blending scales the texture's colour by the tint and its alpha. At full
            // alpha the tint is 0.14, so a white texel adds about 36 of 255 and a black one adds
            // nothing.
            if (texture) {
                // Brightens the picture's opaque parts only.
                DrawPart(texture, src, dst, fill, {glow.a, glow.a, glow.a, 1}, 0, SDL_BLENDMODE_ADD);
            } else {
                DrawPart(nullptr, src, dst, fill, glow, radius);
            }
        }
    }

    // ---- text -------------------------------------------------------------------------

    TextEntry* TextPicture(TTF_Font* font, FontFace face, int pixelSize, const std::string& text) {
        if (const auto found = texts.find(TextKey{face, pixelSize, text}); found != texts.end()) {
            TextEntry& entry = found->second->entry;
            entry.lastUsed = frame;
            return entry.texture ? &entry : nullptr;
        }
        auto held = std::make_unique<TextEntryWithText>();
        held->text = text;
        TextEntry& entry = held->entry;
        entry.lastUsed = frame;
        texts.emplace(TextKey{face, pixelSize, held->text}, std::move(held));
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255})) {
            entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
            if (entry.texture && onCpu) KeepConverted(entry.texture, surface);
            entry.width = surface->w;
            entry.height = surface->h;
            SDL_FreeSurface(surface);
            if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        return entry.texture ? &entry : nullptr;
    }

    // The text is passed separately because Layout measures words with a style whose own text is
    // still empty. Gives 0 for empty text, a missing font or an SDL_ttf error.
    int Measure(const TextSegment& segment, const std::string& text) {
        TTF_Font* font = fonts.Get(segment.face, segment.pixelSize);
        int w = 0, h = 0;
        if (!font || text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    // Breaks the label into `lines`, first placing words with provisional widths, then measuring
    // the finished segments. There is at least one line afterwards, even for text that yields no
    // words.
    void Layout(const Text& label, Color color, float pixelsPerUnit, int boxWidth, TTF_Font* baseFont) {
        lines.clear();
        lines.emplace_back();
        const bool baseBold = label.fontStyle == FontStyle::Bold || label.fontStyle == FontStyle::BoldAndItalic;
        const bool baseItalic = label.fontStyle == FontStyle::Italic || label.fontStyle == FontStyle::BoldAndItalic;
        // Joins a piece to the previous segment when face, size and colour match, so a plain line
        // becomes one picture instead of one per word.
        auto append = [&](const TextSegment& style, const std::string& piece, int width) {
            TextLine& line = lines.back();
            if (!line.segments.empty()) {
                TextSegment& last = line.segments.back();
                if (last.face == style.face && last.pixelSize == style.pixelSize && last.color == style.color) {
                    last.text += piece;
                    line.width += width;
                    return;
                }
            }
            TextSegment segment = style;
            segment.text = piece;
            line.segments.push_back(std::move(segment));
            line.width += width;
        };
        for (const TextRun& run : ParseRichText(label.text, label.richText)) {
            TextSegment style;
            // Markup can add bold or italic to the label's style but not take them away.
            style.face = FaceOf(baseBold || run.bold, baseItalic || run.italic);
            const float units = run.size.value_or(static_cast<float>(label.fontSize));
            style.pixelSize = std::max(1, static_cast<int>(std::lround(units * pixelsPerUnit)));
            // A run's own colour replaces the label's tinted one, but its alpha is still
            // multiplied by the label's, so coloured words fade with the rest.
            style.color = run.color ? Color{run.color->r, run.color->g, run.color->b, run.color->a * color.a} : color;
            std::string spaces;
            std::size_t at = 0;
            const std::string& text = run.text;
            while (at < text.size()) {
                if (text[at] == '\n') {
                    // An explicit break drops the pending spaces, so they do not shift centred or
                    // right-aligned text.
                    lines.emplace_back();
                    spaces.clear();
                    ++at;
                } else if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r') {
                    // A tab counts as one space and a carriage return as nothing, so Windows line
                    // ends break once.
                    if (text[at] != '\r') spaces += ' ';
                    ++at;
                } else {
                    const auto end = text.find_first_of(" \t\r\n", at);
                    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                    at = end == std::string::npos ? text.size() : end;
                    const int wordWidth = Measure(style, word);
                    const int spaceWidth = spaces.empty() ? 0 : Measure(style, spaces);
                    TextLine& line = lines.back();
                    // In a 100-pixel box, a line of 70 plus a space of 5 takes a word of 25 but
                    // wraps one of 30. The `hasWords` test lets a word wider than the box stay on
                    // a fresh line, where wrapping would just leave an empty line above it.
                    if (line.hasWords && line.width + spaceWidth + wordWidth > boxWidth) {
                        lines.emplace_back();  // wrap: the spaces at the break are dropped
                    } else if (!spaces.empty()) {
                        append(style, spaces, spaceWidth);
                    }
                    spaces.clear();
                    append(style, word, wordWidth);
                    lines.back().hasWords = true;
                }
            }
            if (!spaces.empty()) {
                // Spaces between runs count when a word follows; keep them on the line.
                append(style, spaces, Measure(style, spaces));
            }
        }
        // Measures again because joined text can differ in width from the sum of its pieces,
        // through kerning and rounding. DrawText aligns and advances by these widths, so they must
        // match the segments as drawn.
        for (TextLine& line : lines) {
            line.width = 0;
            for (TextSegment& segment : line.segments) {
                segment.width = Measure(segment, segment.text);
                line.width += segment.width;
                if (TTF_Font* font = fonts.Get(segment.face, segment.pixelSize)) {
                    line.ascent = std::max(line.ascent, TTF_FontAscent(font));
                    line.height = std::max(line.height, TTF_FontLineSkip(font));
                }
            }
            // A blank line has no segments to give it a height, so it takes the base font's and
            // still leaves a gap.
            if (line.height == 0 && baseFont) {
                line.ascent = TTF_FontAscent(baseFont);
                line.height = TTF_FontLineSkip(baseFont);
            }
        }
    }

    // Measuring and wrapping text costs more than drawing it: a label that has not changed
    // keeps its lines.
    const std::vector<TextLine>& LaidOut(const Text& label, Color color, float pixelsPerUnit, int boxWidth,
                                         TTF_Font* baseFont) {
        // A new entry starts with empty text, and DrawText turns empty labels away earlier, so a
        // fresh entry cannot pass for a match.
        LayoutEntry& entry = layouts[&label];
        entry.lastUsed = frame;
        // Whatever Layout reads from its arguments must be compared here. The base font is left
        // out because it follows from the style, size and scale that are.
        const bool same = entry.text == label.text && entry.richText == label.richText &&
                          entry.fontStyle == label.fontStyle && entry.fontSize == label.fontSize &&
                          entry.pixelsPerUnit == pixelsPerUnit && entry.color == color && entry.boxWidth == boxWidth;
        if (same) return entry.lines;
        Layout(label, color, pixelsPerUnit, boxWidth, baseFont);
        // Swapping hands the lines over without copying and leaves the old ones in the scratch
        // vector, which Layout clears.
        entry.lines.swap(lines);
        entry.text = label.text;
        entry.richText = label.richText;
        entry.fontStyle = label.fontStyle;
        entry.fontSize = label.fontSize;
        entry.pixelsPerUnit = pixelsPerUnit;
        entry.color = color;
        entry.boxWidth = boxWidth;
        return entry.lines;
    }

    void DrawText(const Text& label, const Rect& screen, float scale, const Look& look) {
        if (label.text.empty()) return;
        Color color = label.color;
        if (look.selectable) color = Multiply(color, look.selectable->StateTint());
        if (label.material && label.material->HasProperty("_Color"))
            color = Multiply(color, label.material->GetColor("_Color"));
        if (color.a <= 0.002f) return;
        // Scale goes into the font size, so text under an enlarged object is rendered larger and
        // not stretched from a small picture.
        const float pixelsPerUnit = scale * AccumulatedScale(*label.gameObject());
        const bool bold = label.fontStyle == FontStyle::Bold || label.fontStyle == FontStyle::BoldAndItalic;
        const bool italic = label.fontStyle == FontStyle::Italic || label.fontStyle == FontStyle::BoldAndItalic;
        const int basePixels = std::max(1, static_cast<int>(std::lround(label.fontSize * pixelsPerUnit)));
        TTF_Font* baseFont = fonts.Get(FaceOf(bold, italic), basePixels);
        if (!baseFont) return;

        const SDL_Rect box = Snap(screen);
        const std::vector<TextLine>& laid = LaidOut(label, color, pixelsPerUnit, std::max(box.w, 1), baseFont);

        int total = 0;
        for (const TextLine& line : laid) total += line.height;
        // Relies on the alignment values running row by row, three to a row: 5 gives vertical 1
        // and horizontal 2, which is middle right.
        const int vertical = static_cast<int>(label.alignment) / 3;    // 0 upper, 1 middle, 2 lower
        const int horizontal = static_cast<int>(label.alignment) % 3;  // 0 left, 1 centre, 2 right
        int y = box.y;
        // Text taller than its box makes this negative and sticks out equally above and below;
        // nothing here clips it.
        if (vertical == 1) y += (box.h - total) / 2;
        if (vertical == 2) y += box.h - total;
        for (const TextLine& line : laid) {
            int x = box.x;
            if (horizontal == 1) x += (box.w - line.width) / 2;
            if (horizontal == 2) x += box.w - line.width;
            for (const TextSegment& segment : line.segments) {
                TTF_Font* font = fonts.Get(segment.face, segment.pixelSize);
                if (!font) continue;
                if (TextEntry* entry = TextPicture(font, segment.face, segment.pixelSize, segment.text)) {
                    // Lowers smaller fonts onto the shared baseline: in a line with ascent 30, a
                    // segment whose font has ascent 18 starts 12 pixels down.
                    const SDL_Rect to{x, y + line.ascent - TTF_FontAscent(font), entry->width, entry->height};
                    Copy(entry->texture, {0, 0, entry->width, entry->height}, to, segment.color);
                }
                // Advances by the measured width, not the picture's, so the segments add up to the
                // line width used for alignment.
                x += segment.width;
            }
            y += line.height;
        }
    }

    // ---- canvases ---------------------------------------------------------------------

    void DrawFocusRing(const Selectable& selectable, float scale) {
        const auto* layout = selectable.gameObject()->GetComponent<RectTransform>();
        if (!layout) return;
        // The width does not go below 2 pixels, so focus stays visible on small screens.
        const float gap = kFocusGap * scale, width = std::max(2.0f, kFocusWidth * scale);
        Rect r = layout->ScreenRect();
        r = {r.x - gap - width, r.y - gap - width, r.width + 2 * (gap + width), r.height + 2 * (gap + width)};
        // Adding the width to the outer radius leaves the inner edge with the plain focus radius.
        const int radius = static_cast<int>(std::lround(kFocusRadius * scale + width));
        const SDL_Rect ring = Snap(r);
        const int w = static_cast<int>(std::lround(width));
        // The halo must come before the ring, which covers all but one pixel of it on each edge.
        StrokeRounded({ring.x - 1, ring.y - 1, ring.w + 2, ring.h + 2}, radius + 1, w + 2, kFocusHalo);
        StrokeRounded(ring, radius, w, kFocusRing);
    }

    void DrawCanvas(const Canvas& canvas) {
        const float scale = canvas.scaleFactor();
        selectables.clear();
        CollectSelectables(*canvas.gameObject(), selectables);
        targets.clear();
        for (const Selectable* selectable : selectables) {
            const Graphic* target = selectable->targetGraphic ? selectable->targetGraphic
                                                              : selectable->gameObject()->GetComponent<Graphic>();
            if (target) targets.push_back({target, targets.size(), selectable});
        }
        std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
            return a.graphic != b.graphic ? std::less<>{}(a.graphic, b.graphic) : a.order < b.order;
        });
        graphics.clear();
        GraphicRaycaster::CollectGraphics(*canvas.gameObject(), graphics);
        for (const Graphic* graphic : graphics) {
            const GameObject& object = *graphic->gameObject();
            Rect screen;
            if (const auto* layout = object.GetComponent<RectTransform>()) {
                screen = layout->ScreenRect();
            } else if (&object == canvas.gameObject()) {
                screen = {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
            } else {
                continue;
            }
            Look look;
            const auto after =
                std::upper_bound(targets.begin(), targets.end(), graphic, [](const Graphic* g, const Target& entry) {
                    return std::less<>{}(g, entry.graphic);
                });
            if (after != targets.begin() && std::prev(after)->graphic == graphic) {
                look.selectable = std::prev(after)->selectable;
                look.state = look.selectable->CurrentState();
            }
            if (const auto* image = dynamic_cast<const Image*>(graphic))
                DrawImage(*image, screen, scale, look);
            else if (const auto* text = dynamic_cast<const Text*>(graphic))
                DrawText(*text, screen, scale, look);
        }
        // Focus goes over the whole canvas, so nothing beside the button hides it.
        if (auto* events = EventSystem::current()) {
            if (GameObject* selected = events->currentSelectedGameObject()) {
                const auto* selectable = selected->GetComponent<Selectable>();
                if (selectable && selectable->IsInteractable() && RootCanvasOf(*selected) == &canvas)
                    DrawFocusRing(*selectable, scale);
            }
        }
    }
};

UiRenderer::UiRenderer(SDL_Renderer* renderer, SDL_Surface* softwareTarget)
    : state_(std::make_unique<State>(renderer, softwareTarget)) {}

// Defaulted here, where State is a complete type, as its unique_ptr needs in order to delete it.
UiRenderer::~UiRenderer() = default;

bool UiRenderer::Prepare(SDL_Rect* changed) {
    State& s = *state_;
    ++s.frame;
    if (s.frame % 60 == 0) s.Evict();
    s.list.Begin(Screen::width(), Screen::height());
    s.FillBackdrop();
    for (const Canvas* canvas : Canvas::ActiveCanvases()) s.DrawCanvas(*canvas);
    const bool whole = !s.everDrawn || s.textureGeneration != s.drawnGeneration;
    if (changed) {
        if (whole) {
            *changed = SDL_Rect{0, 0, Screen::width(), Screen::height()};
        } else {
            *changed = s.list.DifferenceFrom(s.drawn);
            if (s.onCpu && changed->w > 0 && changed->h > 0) *changed = s.list.ExactClip(*changed, s.onCpu.get());
        }
    }
    return whole || !(s.list == s.drawn);
}

void UiRenderer::Draw(const SDL_Rect* clip, DrawnPart* drawn) {
    State& s = *state_;
    s.list.Draw(s.renderer, clip, s.onCpu.get(), drawn);
    if (s.onCpu) s.onCpu->EndFrame(kEvictAfterFrames);
    std::swap(s.list, s.drawn);
    s.drawnGeneration = s.textureGeneration;
    s.everDrawn = true;
}

// Ignores Prepare's answer and redraws everything, for callers that need a full picture whether or
// not it changed.
void UiRenderer::DrawFrame() {
    Prepare();
    Draw();
}

}  // namespace engine::render
