/*
 * Paints fighter sprites and HUD portraits from code. The two registration functions for fighters
 * and portraits hand RegisterPainted a callback that holds a copy of the look; when it runs,
 * DrawPose or DrawPortrait lays shapes on a canvas and the finished pixels go back to the texture.
 * Filled shapes all end in PixelCanvas::Set, which clips and blends, so a shape may run past the
 * edge. Later shapes cover earlier ones, so the order of the drawing calls is the layering, and
 * the outline has to come last.
 */
#include "platform/combat/art.hpp"

#include <algorithm>
#include <cmath>

#include "engine/assets/resources.hpp"

namespace combat::art {
namespace {

// The shift picks the channel: 24 red, 16 green, 8 blue, 0 alpha.
std::uint8_t Channel(Rgba color, int shift) { return static_cast<std::uint8_t>((color >> shift) & 0xFF); }

// Clamping keeps a channel that grew too large from spilling into its neighbour: 224 brightened by
// 1.25 is 280 and is stored as 255.
Rgba Pack(int r, int g, int b, int a) {
    auto clamp = [](int v) { return static_cast<Rgba>(std::clamp(v, 0, 255)); };
    return clamp(r) << 24 | clamp(g) << 16 | clamp(b) << 8 | clamp(a);
}

// Mixes alpha along with the colours. The channels are subtracted as ints, so a falling channel
// gives a negative step rather than wrapping round.
Rgba Blend(Rgba a, Rgba b, float t) {
    auto mix = [&](int shift) {
        return static_cast<int>(std::lround(Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * t));
    };
    return Pack(mix(24), mix(16), mix(8), mix(0));
}

constexpr Rgba kOutline = 0x141018FF;
constexpr Rgba kShoe = 0x1C1C22FF;
constexpr Rgba kHorn = 0xE8DFC4FF;
constexpr Rgba kEyeHero = 0x1A1A1AFF;
constexpr Rgba kEyeEnemy = 0xFFD21EFF;

// Everything is drawn facing right; the left-facing sheet is the mirror image.
struct Body {
    // Both members are references, so a Body must not outlive the look and the canvas it was built
    // from.
    const FighterLook& look;
    PixelCanvas& c;

    // All features are offsets from the centre (cx, cy), so a pose moves the whole head with one
    // point. Skin goes first, then hair, then the face, then horns and headband over them.
    void Head(float cx, float cy) {
        c.Ellipse(cx, cy, 8, 8.5f, look.skin);
        // Hair on the back and top of the head.
        c.Ellipse(cx - 2, cy - 4, 7.5f, 5, look.hair);
        c.Fill(static_cast<int>(cx) - 8, static_cast<int>(cy) - 3, static_cast<int>(cx) - 5, static_cast<int>(cy) + 3,
               look.hair);
        const int ex = static_cast<int>(cx) + 3, ey = static_cast<int>(cy) + 1;
        // The horns flag alone decides the eye colour; the accent plays no part in it.
        const Rgba eye = look.horns ? kEyeEnemy : kEyeHero;
        c.Fill(ex, ey - 1, ex + 1, ey + 1, eye);
        c.Fill(ex + 3, ey - 1, ex + 4, ey + 1, eye);
        if (look.horns) {
            // A scowl above the eyes and two horns.
            c.Fill(ex - 1, ey - 3, ex + 5, ey - 3, Shade(look.skin, 0.45f));
            // The tips lie 15 above the centre. With the idle head at y 12 they reach y -3, and
            // Set cuts off what is above the canvas.
            c.Triangle(cx - 6, cy - 5, cx - 2, cy - 7, cx - 7, cy - 15, kHorn);
            c.Triangle(cx + 2, cy - 7, cx + 6, cy - 5, cx + 7, cy - 15, kHorn);
        }
        // The band covers rows cy - 4 to cy - 2, just above the eyes. A look with both horns and
        // headband loses its scowl, which lies on the band's lowest row.
        if (look.headband) {
            c.Fill(static_cast<int>(cx) - 8, static_cast<int>(cy) - 4, static_cast<int>(cx) + 8,
                   static_cast<int>(cy) - 2, look.accent);
            // Knot tails flying behind the head.
            c.Stroke(cx - 8, cy - 3, cx - 14, cy - 1, 2, look.accent);
            c.Stroke(cx - 8, cy - 3, cx - 13, cy + 3, 2, look.accent);
        }
    }

    // Bulk widens only the shirt and belt. Limbs and the chest stripe keep their places, so a very
    // bulky torso hides more of the arm and legs painted before it.
    void Torso(int x0, int y0, int x1, int y1) {
        c.RoundRect(x0 - look.bulk, y0, x1 + look.bulk, y1, 3, look.body);
        // A light stripe down the chest gives the shirt some shape.
        c.Fill(x0 + 3, y0 + 3, x0 + 4, y1 - 4, Shade(look.body, 1.25f));
        // Fill is inclusive, so the belt is three rows high: 43 to 45 when y1 is 45. Looks with a
        // headband get it in darkened trouser colour, the others in the accent.
        c.Fill(x0 - look.bulk, y1 - 2, x1 + look.bulk, y1, look.headband ? Shade(look.trousers, 0.7f) : look.accent);
    }

    void Limb(float ax, float ay, float bx, float by, float thickness, Rgba color) {
        c.Stroke(ax, ay, bx, by, thickness, color);
    }

    void Fist(float x, float y) { c.Ellipse(x, y, 3.2f, 3.2f, look.horns ? look.skin : look.accent); }
    // The shoe reaches further to the right than to the left, as the figure faces right. At y 67
    // it fills rows 65 to 68, which leaves a free row below for the outline.
    void Foot(float x, float y, float length = 6) {
        c.Fill(static_cast<int>(x) - 2, static_cast<int>(y) - 2, static_cast<int>(x + length), static_cast<int>(y) + 1,
               kShoe);
    }
};

// Far limbs are shaded to 0.85 and drawn before the torso, near limbs after it in most poses,
// which gives depth without any sorting. A new pose needs its own case here, or its picture stays
// blank.
PixelCanvas DrawPose(const FighterLook& look, Pose pose) {
    PixelCanvas c(kFighterWidth, kFighterHeight);
    Body b{look, c};
    const Rgba sleeve = Shade(look.body, 0.8f);
    const Rgba arm = look.skin;
    const Rgba leg = look.trousers;
    switch (pose) {
        case Pose::Idle:
        // Both poses share the arms, torso and head; only the legs differ.
        case Pose::Walk: {
            const bool walk = pose == Pose::Walk;
            // Back arm, legs, torso, front arm: back to front.
            b.Limb(19, 24, 26, 32, 4, Shade(arm, 0.85f));
            b.Fist(28, 31);
            if (walk) {
                b.Limb(21, 44, 14, 66, 5, Shade(leg, 0.85f));
                b.Foot(13, 67);
                b.Limb(27, 44, 33, 66, 5, leg);
                b.Foot(33, 67);
            } else {
                b.Limb(20, 44, 18, 66, 5, Shade(leg, 0.85f));
                b.Foot(18, 67);
                b.Limb(28, 44, 30, 66, 5, leg);
                b.Foot(30, 67);
            }
            b.Torso(16, 21, 31, 45);
            b.Head(25, 12);
            b.Limb(28, 24, 33, 33, 4, sleeve);
            b.Limb(33, 33, 35, 26, 4, arm);
            b.Fist(35, 25);
            break;
        }
        case Pose::Punch: {
            b.Limb(19, 24, 24, 31, 4, Shade(arm, 0.85f));
            b.Fist(25, 30);
            b.Limb(19, 44, 13, 66, 5, Shade(leg, 0.85f));
            b.Foot(12, 67);
            b.Limb(27, 44, 32, 66, 5, leg);
            b.Foot(32, 67);
            b.Torso(17, 21, 32, 45);
            b.Head(27, 12);
            b.Limb(29, 25, 36, 25, 4, sleeve);
            b.Limb(36, 25, 43, 25, 4, arm);
            b.Fist(44, 25);
            // Speed lines behind the fist.
            c.Fill(36, 20, 40, 20, 0xFFFFFFC0);
            // The lines have alpha 192, above the 128 that Outline looks for, so they get a dark
            // rim as well.
            c.Fill(34, 30, 39, 30, 0xFFFFFFC0);
            break;
        }
        case Pose::Kick: {
            b.Limb(17, 24, 12, 31, 4, Shade(arm, 0.85f));
            b.Fist(11, 32);
            b.Limb(19, 43, 17, 66, 5, Shade(leg, 0.85f));
            b.Foot(17, 67);
            b.Torso(13, 22, 27, 45);
            b.Head(20, 13);
            // The kicking leg is drawn after the torso so that it covers the hip. Its shoe is a
            // plain upright block, because Foot can only draw a flat sole, and it ends in column
            // 47, the last one of the sprite.
            b.Limb(26, 40, 37, 38, 6, leg);
            b.Limb(37, 38, 44, 37, 5, leg);
            c.Fill(42, 33, 47, 39, kShoe);
            b.Limb(24, 25, 30, 31, 4, sleeve);
            b.Fist(31, 31);
            break;
        }
        case Pose::Hit: {
            // Thrown back: upper body leans away from the blow, arms flung up.
            b.Limb(22, 44, 18, 66, 5, Shade(leg, 0.85f));
            b.Foot(18, 67);
            b.Limb(28, 44, 32, 66, 5, leg);
            b.Foot(32, 67);
            b.Torso(14, 23, 29, 45);
            b.Head(19, 14);
            b.Limb(16, 25, 8, 18, 4, sleeve);
            b.Fist(7, 17);
            b.Limb(26, 25, 32, 16, 4, arm);
            b.Fist(33, 15);
            // A burst where the blow landed.
            c.Triangle(36, 22, 44, 18, 40, 28, 0xFFF06AFF);
            c.Triangle(38, 14, 41, 26, 46, 24, 0xFFF06AFF);
            break;
        }
        // The upright helpers for head, torso and feet do not fit a lying body, so its parts are
        // placed by hand.
        case Pose::Down: {
            // Lying on the floor, head towards the back.
            b.Limb(30, 62, 44, 64, 5, leg);
            b.Limb(30, 66, 44, 68, 5, Shade(leg, 0.85f));
            c.Fill(44, 60, 47, 69, kShoe);
            // Only the left edge moves with bulk, by half of it rounded down: a bulk of 3 moves it
            // by 1.
            c.RoundRect(12 - look.bulk / 2, 58, 31, 69, 3, look.body);
            c.Ellipse(7, 63, 6.5f, 6.5f, look.skin);
            c.Ellipse(4, 61, 4, 5, look.hair);
            if (look.horns) {
                c.Triangle(3, 58, 6, 57, 0, 53, kHorn);
            }
            if (look.headband) c.Fill(2, 58, 5, 68, look.accent);
            // Dizzy stars.
            c.Ellipse(10, 50, 1.5f, 1.5f, 0xFFE14AFF);
            // A radius of 1.5 round a whole-number centre covers just a block of 2 x 2 pixels.
            c.Ellipse(16, 47, 1.5f, 1.5f, 0xFFE14AFF);
            c.Ellipse(5, 46, 1.5f, 1.5f, 0xFFE14AFF);
            break;
        }
    }
    // Must follow the last shape: it fills only empty pixels around the finished figure, and a
    // shape drawn later would have no rim.
    c.Outline(kOutline);
    return c;
}

}  // namespace

// Scales red, green and blue and rounds each: 0x2F6FE0FF at 0.8 becomes 0x2659B3FF.
Rgba Shade(Rgba color, float factor) {
    auto scale = [&](int shift) { return static_cast<int>(std::lround(Channel(color, shift) * factor)); };
    return Pack(scale(24), scale(16), scale(8), Channel(color, 0));
}

Rgba WithAlpha(Rgba color, std::uint8_t alpha) { return (color & 0xFFFFFF00u) | alpha; }

// The default fill of 0 is fully transparent, which Set and Outline both read as an empty pixel.
// Neither size may be negative, since their product becomes the length of the vector.
PixelCanvas::PixelCanvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

// A translucent colour is mixed into what is there and the higher alpha of the two is kept: white
// at alpha 192 over opaque black gives 0xC0C0C0FF.
void PixelCanvas::Set(int x, int y, Rgba color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto& pixel = pixels_[static_cast<std::size_t>(y * width_ + x)];
    const auto alpha = Channel(color, 0);
    // An empty pixel takes the colour as it is; mixing would drag in the black hidden behind its
    // zero alpha.
    if (alpha == 255 || Channel(pixel, 0) == 0)
        pixel = color;
    else if (alpha > 0)
        pixel = WithAlpha(Blend(pixel, color, alpha / 255.0f), std::max(alpha, Channel(pixel, 0)));
}

// Reading outside gives transparent, so Outline can look at neighbours of border pixels without
// checks of its own.
Rgba PixelCanvas::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

// The loops are cut to the canvas beforehand, so an oversized rectangle costs no extra work.
// Reversed corners draw nothing.
void PixelCanvas::Fill(int x0, int y0, int x1, int y1, Rgba color) {
    for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x) Set(x, y, color);
}

// A pixel is painted when its centre, half a pixel in from its corner, lies within the ellipse. A
// centre at 32 with radius 31 therefore covers columns 1 to 62.
void PixelCanvas::Ellipse(float cx, float cy, float rx, float ry, Rgba color) {
    // Also keeps the divisions below away from zero.
    if (rx <= 0 || ry <= 0) return;
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) Set(x, y, color);
        }
}

// Each edge function tells on which side of an edge the pixel centre lies. Inside, all three agree
// in sign; accepting both signs lets callers give the corners in either turning direction.
void PixelCanvas::Triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba color) {
    const int minX = static_cast<int>(std::floor(std::min({ax, bx, cx})));
    const int maxX = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    const int minY = static_cast<int>(std::floor(std::min({ay, by, cy})));
    const int maxY = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    auto edge = [](float x0, float y0, float x1, float y1, float px, float py) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float e0 = edge(ax, ay, bx, by, px, py), e1 = edge(bx, by, cx, cy, px, py),
                        e2 = edge(cx, cy, ax, ay, px, py);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Set(x, y, color);
        }
}

// Stamps discs about half a pixel apart: a length of 5 gives 10 steps and 11 discs. The discs
// overlap, so a translucent colour builds up along the line.
void PixelCanvas::Stroke(float ax, float ay, float bx, float by, float thickness, Rgba color) {
    const float length = std::hypot(bx - ax, by - ay);
    // At least one step, so that a line of zero length becomes a dot instead of dividing by zero.
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        Ellipse(ax + (bx - ax) * t, ay + (by - ay) * t, thickness / 2, thickness / 2, color);
    }
}

// The blend is counted from y0 even when that row is off the canvas, so clipping does not change
// the slope. A single row takes the top colour.
void PixelCanvas::Gradient(int y0, int y1, Rgba top, Rgba bottom) {
    for (int y = y0; y <= y1; ++y) {
        const float t = y1 > y0 ? static_cast<float>(y - y0) / static_cast<float>(y1 - y0) : 0.0f;
        Fill(0, y, width_ - 1, y, Blend(top, bottom, t));
    }
}

// Two crossing bars fill the middle and four discs the corners. The radius is held to half the
// shorter side so the discs stay inside. The bars overlap, so a translucent colour is applied
// twice there.
void PixelCanvas::RoundRect(int x0, int y0, int x1, int y1, int radius, Rgba color) {
    radius = std::max(0, std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2}));
    Fill(x0 + radius, y0, x1 - radius, y1, color);
    Fill(x0, y0 + radius, x1, y1 - radius, color);
    // The extra half, here and in the centres, fits the discs to inclusive pixel edges: from x0 =
    // 0 with radius 3, a disc spans 0 to 7, which is columns 0 to 6.
    const float r = static_cast<float>(radius) + 0.5f;
    for (const auto& [cx, cy] : {std::pair{x0 + radius, y0 + radius}, std::pair{x1 - radius, y0 + radius},
                                 std::pair{x0 + radius, y1 - radius}, std::pair{x1 - radius, y1 - radius}})
        Ellipse(static_cast<float>(cx) + 0.5f, static_cast<float>(cy) + 0.5f, r, r, color);
}

void PixelCanvas::Outline(Rgba color) {
    // Results go to a copy while neighbours are read from the untouched pixels. Writing in place
    // would let new rim pixels count as neighbours and spread the line.
    std::vector<Rgba> result = pixels_;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            if (Channel(Get(x, y), 0) != 0) continue;
            // Only the four direct neighbours count, not the diagonals, and faint ones of alpha
            // 128 or less draw no rim.
            const bool edge = Channel(Get(x - 1, y), 0) > 128 || Channel(Get(x + 1, y), 0) > 128 ||
                              Channel(Get(x, y - 1), 0) > 128 || Channel(Get(x, y + 1), 0) > 128;
            if (edge) result[static_cast<std::size_t>(y * width_ + x)] = color;
        }
    pixels_ = std::move(result);
}

PixelCanvas PixelCanvas::Mirrored() const {
    PixelCanvas mirror(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            mirror.pixels_[static_cast<std::size_t>(y * width_ + (width_ - 1 - x))] =
                pixels_[static_cast<std::size_t>(y * width_ + x)];
    return mirror;
}

// The callback may run long after this returns, so it must own what it uses and not refer to the
// caller's locals.
std::shared_ptr<const engine::Sprite> RegisterPainted(const std::string& name, int width, int height,
                                                      std::function<void(PixelCanvas&)> draw) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = name;
    texture->width = width;
    texture->height = height;
    texture->paint = [width, height, draw = std::move(draw)] {
        PixelCanvas canvas(width, height);
        // The callback may replace the canvas outright, as the fighters' one does; the replacement
        // must keep the size registered above.
        draw(canvas);
        return canvas.Pixels();
    };
    engine::Resources::RegisterTexture(texture);
    return engine::Sprite::Create(texture, {0, 0, static_cast<float>(width), static_cast<float>(height)}, {0.5f, 0.5f});
}

// These words become part of the texture names, so changing one changes the name to look up.
std::string_view PoseName(Pose pose) {
    switch (pose) {
        case Pose::Idle:
            return "idle";
        case Pose::Walk:
            return "walk";
        case Pose::Punch:
            return "punch";
        case Pose::Kick:
            return "kick";
        case Pose::Hit:
            return "hit";
        case Pose::Down:
            return "down";
    }
    return "idle";
}

// Base "hero" with Punch, facing right, gives "hero_punch_r".
std::string FighterTextureName(std::string_view base, Pose pose, bool facingRight) {
    return std::string(base) + "_" + std::string(PoseName(pose)) + (facingRight ? "_r" : "_l");
}

// Makes 12 textures for a base, six poses in two directions. The cast relies on Pose counting up
// from 0 and on kPoseCount matching it.
void RegisterFighterTextures(const std::string& base, const FighterLook& look) {
    for (int p = 0; p < kPoseCount; ++p) {
        const auto pose = static_cast<Pose>(p);
        for (const bool facingRight : {true, false})
            RegisterPainted(FighterTextureName(base, pose, facingRight), kFighterWidth, kFighterHeight,
                            [look, pose, facingRight](PixelCanvas& c) {
                                c = facingRight ? DrawPose(look, pose) : DrawPose(look, pose).Mirrored();
                            });
    }
}

namespace {
// Works on a 64 x 64 canvas. The shoulders run down to row 70 on purpose of the shape alone:
// clipping at row 63 leaves them cut off by the picture's lower edge.
void DrawPortrait(PixelCanvas& c, const FighterLook& look) {
    c.Ellipse(32, 32, 31, 31, Shade(look.body, 0.55f));
    c.Ellipse(32, 32, 28, 28, Shade(look.body, 0.8f));
    // Shoulders and neck.
    c.RoundRect(12 - look.bulk, 46, 52 + look.bulk, 70, 8, look.body);
    c.Fill(27, 40, 37, 48, Shade(look.skin, 0.85f));
    // Head, hair and face.
    c.Ellipse(32, 28, 14, 15, look.skin);
    c.Ellipse(32, 18, 14, 8, look.hair);
    c.Fill(18, 18, 21, 30, look.hair);
    c.Fill(43, 18, 46, 30, look.hair);
    const Rgba eye = look.horns ? kEyeEnemy : kEyeHero;
    c.Fill(25, 28, 28, 31, eye);
    c.Fill(36, 28, 39, 31, eye);
    c.Fill(28, 37, 36, 38, Shade(look.skin, 0.6f));
    if (look.headband) {
        c.Fill(17, 20, 47, 24, look.accent);
        c.Stroke(46, 22, 56, 16, 3, look.accent);
        c.Stroke(46, 22, 57, 26, 3, look.accent);
    }
    if (look.horns) {
        c.Triangle(20, 18, 26, 14, 14, 2, kHorn);
        c.Triangle(38, 14, 44, 18, 50, 2, kHorn);
    }
    c.Outline(kOutline);
}
}  // namespace

std::shared_ptr<const engine::Sprite> RegisterPortrait(const std::string& base, const FighterLook& look) {
    return RegisterPainted(base + "_portrait", 64, 64, [look](PixelCanvas& c) { DrawPortrait(c, look); });
}

}  // namespace combat::art
