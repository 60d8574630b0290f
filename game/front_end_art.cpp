/*
 * Draws the front end's pictures in code and registers them as named textures: heroes, icons and
 * backdrops. A picture is a list of layers, each pairing a Shape that says where it lies with a
 * paint function that gives its colour there. Register stores the list in a texture's paint
 * function, and Paint later turns it into packed pixels through Coverage, which finds the edge
 * pixels, and Sample, which blends the layers at one point. Because painting happens long after
 * the builders return, shapes and paints must hold their data by value. RegisterFrontEndArt is the
 * entry point and does its work once.
 */
#include "game/front_end_art.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/resources.hpp"
#include "engine/core/assert.hpp"
#include "game/progress_keys.hpp"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Blends alpha along with colour: t = 0 gives a and t = 1 gives b. There is no clamp here, so
// callers keep t within 0..1.
Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Takes 0xRRGGBB with alpha apart: 0xd83a2b becomes 216, 58 and 43 over 255, about 0.85, 0.23 and
// 0.17.
Rgba Hex(unsigned rgb, float alpha = 1) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f, alpha};
}

// A region of the picture (coordinates 0..1 across, 0..1 down) and the box that holds it,
// so painting skips the layers a sample cannot touch.
struct Shape {
    std::function<bool(float, float)> inside;
    // The defaults leave a shape unbounded, so one built from a test alone, as the hexagon grid
    // is, gets tested at every point.
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
    bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1 && inside(x, y); }
};

Shape Everywhere() {
    return {[](float, float) { return true; }};
}

struct Layer {
    Shape shape;
    std::function<Rgba(float, float)> paint;
};

std::function<Rgba(float, float)> Solid(Rgba colour) {
    return [colour](float, float) { return colour; };
}
// Above y0 the colour stays at top and below y1 at bottom. With 0.2 and 0.75, y = 0.475 lies
// halfway and gives an even mix. y0 and y1 must differ, since their difference is the divisor.
std::function<Rgba(float, float)> Vertical(Rgba top, Rgba bottom, float y0, float y1) {
    return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
    return {[=](float x, float y) {
                const float dx = (x - cx) / rx, dy = (y - cy) / ry;
                return dx * dx + dy * dy <= 1;
            },
            cx - rx, cy - ry, cx + rx, cy + ry};
}
Shape Circle(float cx, float cy, float r) { return Ellipse(cx, cy, r, r); }
// The bounds do all the work here, as the test accepts every point. Calling inside directly on a
// box therefore says nothing; go through Contains.
Shape Box(float x0, float y0, float x1, float y1) {
    return {[](float, float) { return true; }, x0, y0, x1, y1};
}
// Even-odd rule, so concave outlines (spikes, stars) work.
Shape Polygon(std::vector<std::array<float, 2>> points) {
    Shape shape;
    // The box starts inside out so that the first point sets all four sides. With no points it
    // stays that way and contains nothing.
    shape.x0 = shape.y0 = 1e9f;
    shape.x1 = shape.y1 = -1e9f;
    for (const auto& p : points) {
        shape.x0 = std::min(shape.x0, p[0]);
        shape.y0 = std::min(shape.y0, p[1]);
        shape.x1 = std::max(shape.x1, p[0]);
        shape.y1 = std::max(shape.y1, p[1]);
    }
    shape.inside = [points = std::move(points)](float x, float y) {
        bool in = false;
        // j trails i by one and starts at the last point, which closes the outline without
        // repeating the first point.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto& a = points[i];
            const auto& b = points[j];
            // Counts edges crossed by a ray going right from the sample. An edge counts only when
            // exactly one end lies below y, so a vertex shared by two edges is not counted twice
            // by mistake, and a horizontal edge is skipped before its zero height could become a
            // divisor.
            if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
        }
        return in;
    };
    return shape;
}
// The turn is in radians and places the first corner. As y grows downwards, -pi/2 puts that corner
// at the top, and pi/6 with six sides gives a hexagon with corners at top and bottom.
std::vector<std::array<float, 2>> RegularPolygon(float cx, float cy, float r, int sides, float turn) {
    std::vector<std::array<float, 2>> points;
    for (int i = 0; i < sides; ++i) {
        const float angle = turn + 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return points;
}
// Walks twice as many corners as the star has points, alternating the two radii. Five points give
// ten corners, 36 degrees apart, with the even ones on the outer radius.
std::vector<std::array<float, 2>> Star(float cx, float cy, float outer, float inner, int points, float turn) {
    std::vector<std::array<float, 2>> outline;
    for (int i = 0; i < points * 2; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        const float angle = turn + kPi * static_cast<float>(i) / static_cast<float>(points);
        outline.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return outline;
}
Shape Without(Shape shape, Shape hole) {
    Shape cut = shape;
    // The outer shape needs only its inside test, because cut copied its bounds and Contains
    // checks those first. The hole needs the full Contains: a Box hole tested through inside alone
    // would remove everything.
    cut.inside = [shape, hole](float x, float y) { return shape.inside(x, y) && !hole.Contains(x, y); };
    return cut;
}

std::uint32_t Pack(Rgba c) {
    // Clamps before rounding so a channel cannot spill into its neighbour's bits. Red ends up in
    // the highest byte and alpha in the lowest; 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

// Which layers cover a point: pixels whose four corners agree lie inside one region and
// need one sample; only edge pixels get the full 3x3.
std::uint64_t Coverage(const std::vector<Layer>& layers, float u, float v) {
    // Each layer owns one bit of a 64-bit mask, and shifting by 64 or more would be undefined.
    ENGINE_ASSERT(layers.size() <= 64, "a picture has at most 64 layers: split it into several pictures");
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].shape.Contains(u, v)) mask |= std::uint64_t{1} << i;
    return mask;
}

// Layers are blended in list order, so a later one covers an earlier one. Starting from a fully
// transparent colour leaves points outside every layer transparent.
Rgba Sample(const std::vector<Layer>& layers, float u, float v) {
    Rgba colour;
    for (const auto& layer : layers) {
        if (!layer.shape.Contains(u, v)) continue;
        const Rgba paint = layer.paint(u, v);
        // "over" compositing in premultiplied terms, kept straight in between
        const float a = paint.a + colour.a * (1 - paint.a);
        // Both the paint and what lies below are fully transparent here, and a is the divisor of
        // the next step.
        if (a <= 0) continue;
        // Each colour is weighted by its alpha, then divided by the combined alpha to make it
        // straight again. A grid line of alpha 0.85 over an opaque ground gives a = 0.85 + 1 *
        // 0.15 = 1, so the result is 85 percent line and 15 percent ground.
        colour = {(paint.r * paint.a + colour.r * colour.a * (1 - paint.a)) / a,
                  (paint.g * paint.a + colour.g * colour.a * (1 - paint.a)) / a,
                  (paint.b * paint.a + colour.b * colour.a * (1 - paint.a)) / a, a};
    }
    return colour;
}

// Paints the layers back to front. `view` maps a position on the texture (0..1) to picture
// coordinates, so one drawing serves several crops.
std::vector<std::uint32_t> Paint(int width, int height, const std::vector<Layer>& layers,
                                 const std::function<std::array<float, 2>(float, float)>& view) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    auto at = [&](float x, float y) {
        const float u = x / static_cast<float>(width), v = y / static_cast<float>(height);
        // An empty view means the texture shows the whole picture unchanged.
        return view ? view(u, v) : std::array<float, 2>{u, v};
    };
    // There is one more corner than pixels in each direction, so a 256 by 256 picture has 257 by
    // 257 corners. Neighbouring pixels share them, which keeps it to about one Coverage call per
    // pixel instead of four.
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    std::vector<std::uint64_t> corners(stride * (static_cast<std::size_t>(height) + 1));
    for (int y = 0; y <= height; ++y)
        for (int x = 0; x <= width; ++x) {
            const auto p = at(static_cast<float>(x), static_cast<float>(y));
            corners[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = Coverage(layers, p[0], p[1]);
        }
    constexpr int kSamples = 3;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const std::size_t c = static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px);
            // Compares which layers cover the corners, not their colours, so a gradient inside one
            // region still counts as uniform and takes a single sample at the pixel's centre.
            const bool uniform = corners[c] == corners[c + 1] && corners[c] == corners[c + stride] &&
                                 corners[c] == corners[c + stride + 1];
            const int samples = uniform ? 1 : kSamples;
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit in the middle of their sub-cells: at 1/6, 1/2 and 5/6 of the
                    // pixel for three per side, or at 1/2 for one.
                    const auto p = at(static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / samples,
                                      static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / samples);
                    const Rgba colour = Sample(layers, p[0], p[1]);
                    // Colours are summed weighted by alpha, so transparent samples do not darken
                    // the edge with their black.
                    sum.r += colour.r * colour.a;
                    sum.g += colour.g * colour.a;
                    sum.b += colour.b * colour.a;
                    sum.a += colour.a;
                }
            }
            Rgba pixel;
            // Colour is divided by the summed alpha, but alpha by the number of samples. If 3 of 9
            // samples are opaque red, red is 3 / 3 = 1 and alpha 3 / 9, stored as 85. With no
            // alpha at all the pixel stays transparent black.
            if (sum.a > 0)
                pixel = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / static_cast<float>(samples * samples)};
            pixels[static_cast<std::size_t>(py) * width + px] = Pack(pixel);
        }
    }
    return pixels;
}

// Registered at once, painted the first time something draws it.
void Register(const std::string& name, int width, int height, std::vector<Layer> layers,
              std::function<std::array<float, 2>(float, float)> view = {}) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = name;
    texture->width = width;
    texture->height = height;
    // The layers and view are moved into the function, so the texture owns everything it needs to
    // paint after the caller's lists have gone.
    texture->paint = [width, height, layers = std::move(layers), view = std::move(view)] {
        return Paint(width, height, layers, view);
    };
    engine::Resources::RegisterTexture(std::move(texture));
}

struct HeroLook {
    Rgba primary, secondary, skin, accent, backdrop;
};

// Indexed by hero number, so the order must match the cases in HeroPicture. A missing entry would
// compile and leave that hero with fully transparent colours.
const std::array<HeroLook, kHeroCount> kLooks{{
    {Hex(0xd83a2b), Hex(0xffb02e), Hex(0xf1c27d), Hex(0xffe066), Hex(0x5a1410)},  // flame brawler
    {Hex(0x3f6fb5), Hex(0xc9d3e0), Hex(0xd9a77a), Hex(0x9fe3ff), Hex(0x122848)},  // iron knight
    {Hex(0x6b3fa0), Hex(0x2a1840), Hex(0xc68e6a), Hex(0xe05cff), Hex(0x22123a)},  // shadow rogue
    {Hex(0x1f9e8f), Hex(0x0f5d6e), Hex(0xe8b48a), Hex(0x8ff7e8), Hex(0x0b3434)},  // tide caller
    {Hex(0xe07a12), Hex(0x7a3e10), Hex(0x9c6840), Hex(0xfff06a), Hex(0x4a2408)},  // storm fist
    {Hex(0xc01f5b), Hex(0xf2c14e), Hex(0xf3d2b3), Hex(0xfff3b0), Hex(0x3e0a22)},  // ember wing
}};

// One hero, head and shoulders in front of a glow and a hexagon frame. Each hero has its
// own colours, headgear and chest emblem so they tell apart at a glance.
std::vector<Layer> HeroPicture(int hero) {
    const HeroLook& look = kLooks[static_cast<std::size_t>(hero)];
    std::vector<Layer> layers;
    // Appends on top of what is already there, which makes the order of the calls below the
    // stacking order: neck under head, head under headgear, eyes over the mask.
    auto add = [&](Shape shape, std::function<Rgba(float, float)> paint) {
        layers.push_back({std::move(shape), std::move(paint)});
    };
    const Rgba dark = Mix(look.backdrop, Hex(0x000000), 0.35f);
    const Rgba ink = Hex(0x14101a);

    // Backdrop: radial glow in the hero's colour.
    add(Everywhere(), [=](float x, float y) {
        // Distance from a point just above the middle, behind the head. The factor 1.7 brings the
        // glow to its darkest at a distance of about 0.59, so the lower corners are fully dark
        // while the middle of the top edge is about 0.71 of the way.
        const float d = std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.42f) * (y - 0.42f));
        return Mix(Mix(look.primary, look.backdrop, 0.35f), dark, std::clamp(d * 1.7f, 0.0f, 1.0f));
    });
    // A hexagon with a slightly smaller one cut out leaves a thin frame. Its alpha of 0.55 lets
    // the glow show through.
    add(Without(Polygon(RegularPolygon(0.5f, 0.46f, 0.44f, 6, kPi / 6)),
                Polygon(RegularPolygon(0.5f, 0.46f, 0.415f, 6, kPi / 6))),
        Solid({look.accent.r, look.accent.g, look.accent.b, 0.55f}));

    // Behind the head: wings, a hood or long hair.
    if (hero == 5) {
        // The two wings mirror each other around x = 0.5, so a point moved in one needs 1 - x in
        // the other. Their inner ends reach behind the shoulders drawn later.
        add(Polygon({{0.40f, 0.66f}, {0.03f, 0.22f}, {0.10f, 0.50f}, {0.02f, 0.55f}, {0.16f, 0.74f}}),
            Vertical(look.secondary, look.primary, 0.2f, 0.75f));
        add(Polygon({{0.60f, 0.66f}, {0.97f, 0.22f}, {0.90f, 0.50f}, {0.98f, 0.55f}, {0.84f, 0.74f}}),
            Vertical(look.secondary, look.primary, 0.2f, 0.75f));
    }
    if (hero == 2) add(Ellipse(0.5f, 0.44f, 0.205f, 0.235f), Solid(look.secondary));
    if (hero == 3)
        add(Polygon({{0.33f, 0.38f}, {0.67f, 0.38f}, {0.74f, 0.80f}, {0.26f, 0.80f}}),
            Vertical(look.secondary, Mix(look.secondary, ink, 0.4f), 0.35f, 0.8f));

    // Shoulders and chest.
    add(Polygon({{0.12f, 1.02f}, {0.20f, 0.74f}, {0.36f, 0.66f}, {0.64f, 0.66f}, {0.80f, 0.74f}, {0.88f, 1.02f}}),
        Vertical(look.primary, Mix(look.primary, ink, 0.45f), 0.66f, 1.0f));
    add(Polygon({{0.36f, 0.66f}, {0.50f, 0.80f}, {0.64f, 0.66f}}), Solid(Mix(look.primary, ink, 0.3f)));
    // The neck reaches up to 0.55, above the chin at 0.595, so the head drawn next hides its top
    // edge.
    add(Box(0.445f, 0.55f, 0.555f, 0.69f), Solid(Mix(look.skin, ink, 0.18f)));

    // Head.
    add(Ellipse(0.5f, 0.44f, 0.135f, 0.155f), Vertical(look.skin, Mix(look.skin, ink, 0.15f), 0.3f, 0.6f));

    // Headgear.
    switch (hero) {
        case 0:  // spiky flame hair
            add(Polygon({{0.36f, 0.42f},
                         {0.33f, 0.22f},
                         {0.41f, 0.31f},
                         {0.43f, 0.14f},
                         {0.50f, 0.28f},
                         {0.56f, 0.12f},
                         {0.59f, 0.30f},
                         {0.68f, 0.20f},
                         {0.65f, 0.42f},
                         {0.60f, 0.35f},
                         {0.40f, 0.35f}}),
                Vertical(look.accent, look.primary, 0.12f, 0.42f));
            break;
        case 1:  // helmet with horns
            add(Polygon({{0.37f, 0.33f}, {0.24f, 0.16f}, {0.31f, 0.34f}}), Solid(look.accent));
            add(Polygon({{0.63f, 0.33f}, {0.76f, 0.16f}, {0.69f, 0.34f}}), Solid(look.accent));
            // Cutting away everything below 0.40 leaves the upper half of the ellipse as a dome.
            // The band added next spans 0.38 to 0.42 and covers the straight cut.
            add(Without(Ellipse(0.5f, 0.40f, 0.155f, 0.15f), Box(0, 0.40f, 1, 1)), Solid(look.secondary));
            add(Box(0.345f, 0.38f, 0.655f, 0.42f), Solid(Mix(look.secondary, ink, 0.3f)));
            add(Box(0.485f, 0.38f, 0.515f, 0.52f), Solid(Mix(look.secondary, ink, 0.3f)));
            break;
        case 2:  // hood rim and a mask over the eyes
            // The cut-out ellipse sits lower than the outer one, so the rim is 0.07 thick at the
            // top, from 0.23 to 0.30, and thins to nothing at the bottom.
            add(Without(Ellipse(0.5f, 0.42f, 0.17f, 0.19f), Ellipse(0.5f, 0.46f, 0.135f, 0.16f)),
                Solid(Mix(look.primary, ink, 0.2f)));
            add(Box(0.36f, 0.40f, 0.64f, 0.47f), Solid(ink));
            break;
        case 3:  // parted hair and a shell circlet
            // The same half-ellipse cut as the helmet's dome, but lower in height, running from
            // 0.27 to 0.40.
            add(Without(Ellipse(0.5f, 0.40f, 0.15f, 0.13f), Box(0, 0.40f, 1, 1)), Solid(look.secondary));
            add(Circle(0.5f, 0.31f, 0.035f), Solid(look.accent));
            break;
        case 4:  // mohawk and a beard
            add(Polygon({{0.46f, 0.34f}, {0.47f, 0.16f}, {0.53f, 0.16f}, {0.54f, 0.34f}}), Solid(look.accent));
            add(Polygon({{0.37f, 0.46f}, {0.63f, 0.46f}, {0.60f, 0.60f}, {0.50f, 0.66f}, {0.40f, 0.60f}}),
                Solid(look.secondary));
            break;
        case 5:  // crown
            add(Polygon({{0.38f, 0.33f},
                         {0.38f, 0.22f},
                         {0.44f, 0.28f},
                         {0.50f, 0.19f},
                         {0.56f, 0.28f},
                         {0.62f, 0.22f},
                         {0.62f, 0.33f}}),
                Solid(look.secondary));
            add(Circle(0.5f, 0.27f, 0.018f), Solid(look.primary));
            break;
        default:
            break;
    }

    // Eyes: glowing behind the mask, dark otherwise.
    const Rgba eye = hero == 2 ? look.accent : ink;
    add(Ellipse(0.45f, 0.44f, 0.02f, hero == 2 ? 0.012f : 0.018f), Solid(eye));
    add(Ellipse(0.55f, 0.44f, 0.02f, hero == 2 ? 0.012f : 0.018f), Solid(eye));
    // The mouth is drawn after the headgear and would land on top of hero 4's beard, which covers
    // this spot.
    if (hero != 4) add(Box(0.47f, 0.52f, 0.53f, 0.53f), Solid(Mix(look.skin, ink, 0.5f)));

    // Chest emblem, one shape per hero.
    Shape emblem;
    // The emblem starts without a test function, and calling an empty one throws, so every path
    // through this switch has to assign it. The default branch serves hero 5.
    switch (hero) {
        case 0:
            emblem = Polygon(Star(0.5f, 0.86f, 0.075f, 0.032f, 5, -kPi / 2));
            break;
        case 1:
            emblem = Polygon(RegularPolygon(0.5f, 0.86f, 0.065f, 6, 0));
            break;
        case 2:
            emblem = Polygon(RegularPolygon(0.5f, 0.86f, 0.065f, 4, 0));
            break;
        case 3:
            // A smaller circle shifted up and to the right is cut out, leaving a crescent.
            emblem = Without(Circle(0.5f, 0.86f, 0.065f), Circle(0.53f, 0.84f, 0.05f));
            break;
        case 4:
            emblem = Polygon(
                {{0.53f, 0.78f}, {0.45f, 0.88f}, {0.50f, 0.88f}, {0.47f, 0.95f}, {0.56f, 0.84f}, {0.51f, 0.84f}});
            break;
        default:
            emblem = Polygon(RegularPolygon(0.5f, 0.87f, 0.065f, 3, -kPi / 2));
            break;
    }
    add(emblem, Solid(look.accent));
    return layers;
}

void RegisterHeroes() {
    for (int hero = 0; hero < kHeroCount; ++hero) {
        const auto picture = HeroPicture(hero);
        Register("hero_showcase_" + std::to_string(hero), 256, 256, picture);
        // The HUD portrait is the same drawing, cropped to the face.
        Register("hero_portrait_" + std::to_string(hero), 128, 128, picture, [](float u, float v) {
            // Shows the middle 56 percent of the drawing: x from 0.22 to 0.78 and y from 0.19 to
            // 0.75. The centre is at 0.47, a little above the middle, to keep the face and
            // headgear in view.
            return std::array<float, 2>{0.5f + (u - 0.5f) * 0.56f, 0.47f + (v - 0.5f) * 0.56f};
        });
    }
}

void RegisterIcons() {
    const Rgba gold = Hex(0xffd23f), goldDark = Hex(0xc7851a), white = Hex(0xffffff);
    // Each smaller shape covers the middle of the one before and leaves its border visible: radii
    // 0.48 and 0.40 give a rim of 0.08, about 5 of the 64 pixels.
    Register("ui_coin", 64, 64,
             {{Circle(0.5f, 0.5f, 0.48f), Solid(goldDark)},
              {Circle(0.5f, 0.5f, 0.40f), Vertical(Hex(0xfff1a8), gold, 0.1f, 0.9f)},
              {Polygon(RegularPolygon(0.5f, 0.5f, 0.22f, 6, kPi / 6)), Solid(goldDark)},
              {Polygon(RegularPolygon(0.5f, 0.5f, 0.14f, 6, kPi / 6)), Solid(Hex(0xfff1a8))}});
    // Both stars share centre and turn, so the smaller one leaves an even-looking outline of the
    // larger. The on and off icons use the same pair and swap without shifting.
    const auto star = Star(0.5f, 0.53f, 0.47f, 0.2f, 5, -kPi / 2);
    const auto starInner = Star(0.5f, 0.53f, 0.36f, 0.15f, 5, -kPi / 2);
    Register("ui_star_on", 96, 96,
             {{Polygon(star), Solid(goldDark)}, {Polygon(starInner), Vertical(Hex(0xfff3b0), gold, 0.1f, 0.9f)}});
    Register("ui_star_off", 96, 96,
             {{Polygon(star), Solid(Hex(0x8a93b8))}, {Polygon(starInner), Solid(Hex(0x2b3152))}});
    Register("ui_arrow_left", 96, 96,
             {{Polygon({{0.66f, 0.12f}, {0.78f, 0.24f}, {0.52f, 0.5f}, {0.78f, 0.76f}, {0.66f, 0.88f}, {0.28f, 0.5f}}),
               Solid(white)}});
    // The left arrow mirrored, with each x replaced by 1 - x: 0.28 becomes 0.72. Change both
    // together.
    Register("ui_arrow_right", 96, 96,
             {{Polygon({{0.34f, 0.12f}, {0.22f, 0.24f}, {0.48f, 0.5f}, {0.22f, 0.76f}, {0.34f, 0.88f}, {0.72f, 0.5f}}),
               Solid(white)}});
    Register("ui_play_video", 64, 64,
             {{Circle(0.5f, 0.5f, 0.46f), Solid(white)},
              {Polygon({{0.40f, 0.30f}, {0.72f, 0.5f}, {0.40f, 0.70f}}), Solid(Hex(0x7a3cc8))}});
    // The shackle comes first so that the body, starting at 0.42, hides its lower part.
    Register("ui_lock", 64, 64,
             {{Without(Ellipse(0.5f, 0.36f, 0.22f, 0.24f), Ellipse(0.5f, 0.38f, 0.12f, 0.16f)), Solid(Hex(0xc9d3e0))},
              {Box(0.2f, 0.42f, 0.8f, 0.9f), Solid(gold)},
              {Circle(0.5f, 0.6f, 0.07f), Solid(Hex(0x3a2a10))},
              {Box(0.47f, 0.6f, 0.53f, 0.75f), Solid(Hex(0x3a2a10))}});
}

void RegisterBackdrops() {
    // Hexagon grid at half the reference resolution; whole cells across, so it wraps
    // seamlessly when it scrolls sideways.
    constexpr int kWidth = 640;
    constexpr int kHeight = 360;
    // Eight cells across give 80 pixels each, and a side of about 46.2. Any whole number of cells
    // keeps the sideways wrap; the rows, about 69.3 apart, do not divide the height evenly.
    constexpr float kCellWidth = kWidth / 8.0f;
    const float side = kCellWidth / std::sqrt(3.0f);
    const int height = kHeight;
    const float fw = kWidth, fh = static_cast<float>(height);
    // Gives the distance in pixels from a point to the nearest border of its own cell: 40 at the
    // centre and 0 on the border.
    auto edgeDistance = [=](float u, float v) {
        const float x = u * fw, y = v * fh;
        // Pointy-top axial coordinates, then cube rounding to the nearest cell centre.
        const float q = (std::sqrt(3.0f) / 3 * x - y / 3) / side, r = (2.0f / 3 * y) / side;
        float cx = q, cz = r, cy = -q - r;
        float rx = std::round(cx), ry = std::round(cy), rz = std::round(cz);
        const float dx = std::fabs(rx - cx), dy = std::fabs(ry - cy), dz = std::fabs(rz - cz);
        // The three cube coordinates must add up to 0, which separate rounding can break, so the
        // one rounded furthest is rebuilt from the others. With q = r = 0.4 they round to 0, -1
        // and 0; the last becomes 1 and the sum is 0 again. When ry is the furthest off it is left
        // alone, because the centre uses only rx and rz.
        if (dx > dy && dx > dz)
            rx = -ry - rz;
        else if (dy <= dz)
            rz = -rx - ry;
        const float centreX = side * std::sqrt(3.0f) * (rx + rz / 2), centreY = side * 1.5f * rz;
        const float px = std::fabs(x - centreX), py = std::fabs(y - centreY);
        const float inner = side * std::sqrt(3.0f) / 2;
        // Folding the offset into one quadrant leaves two border directions to check, the upright
        // side and the slanted one. The larger projection belongs to the nearer border.
        return inner - std::max(px, px * 0.5f + py * std::sqrt(3.0f) / 2);
    };
    Register("ui_hex_backdrop", kWidth, height,
             {{Everywhere(), Vertical(Hex(0x141a33), Hex(0x0b0f20), 0, 1)},
              {Shape{[=](float u, float v) { return edgeDistance(u, v) < 2.2f; }}, Solid(Hex(0x2a3566, 0.85f))}});

    Register("ui_spark", 256, 256,
             {{Circle(0.5f, 0.5f, 0.5f), [](float x, float y) {
                   const float d = std::hypot(x - 0.5f, y - 0.5f);
                   const float angle = std::atan2(y - 0.5f, x - 0.5f);
                   // The absolute cosine of six times the angle peaks every 30 degrees, giving
                   // twelve rays, and the sixth power narrows them.
                   const float rays = std::pow(std::fabs(std::cos(angle * 6)), 6.0f);
                   // Falls from 1 at the centre to 0 at the circle's rim, so the spark ends
                   // without a visible edge.
                   const float fade = std::clamp(1 - d * 2, 0.0f, 1.0f);
                   // Only alpha varies; the colour is constant. Halfway out fade is 0.5, which
                   // gives 0.6 on a ray and 0.225 between rays. Near the centre the sum can exceed
                   // 1, hence the clamp.
                   return Rgba{1.0f, 0.85f, 0.35f,
                               std::clamp(fade * (0.25f + 0.75f * rays) + fade * fade * 0.4f, 0.0f, 1.0f)};
               }}});
    Register("ui_ring", 256, 256,
             {{Without(Polygon(RegularPolygon(0.5f, 0.5f, 0.49f, 6, kPi / 6)),
                       Polygon(RegularPolygon(0.5f, 0.5f, 0.44f, 6, kPi / 6))),
               Solid(Hex(0xffc04a, 0.8f))}});
}

}  // namespace

void RegisterFrontEndArt() {
    // Once per application (its textures live as long as it); each picture is painted when first drawn.
    const auto drawn = engine::Resources::LoadTexture("hero_showcase_0");
    // This one name stands for the whole set, since the three calls below run together. A texture
    // found under it that is not generated does not stop the registration.
    if (drawn && drawn->IsGenerated()) return;
    RegisterHeroes();
    RegisterIcons();
    RegisterBackdrops();
}
