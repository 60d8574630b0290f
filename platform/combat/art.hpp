// Pictures drawn in code: a small RGBA pixel canvas and the fighters' sprite sheets, so
// the fight needs no image files and heroes and enemies can be told apart at a glance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/sprite.hpp"

namespace combat::art {

// 0xRRGGBBAA, as engine textures store pixels.
using Rgba = std::uint32_t;
Rgba Shade(Rgba color, float factor);  // factor < 1 darkens, > 1 lightens; alpha kept
Rgba WithAlpha(Rgba color, std::uint8_t alpha);

// Row-major pixels, row 0 at the top.
class PixelCanvas {
public:
    PixelCanvas(int width, int height, Rgba fill = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    void Set(int x, int y, Rgba color);  // outside pixels are ignored
    Rgba Get(int x, int y) const;
    // Inclusive rectangle.
    void Fill(int x0, int y0, int x1, int y1, Rgba color);
    void Ellipse(float cx, float cy, float rx, float ry, Rgba color);
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba color);
    // A thick line between two points (round ends).
    void Stroke(float ax, float ay, float bx, float by, float thickness, Rgba color);
    // Vertical blend from `top` to `bottom` over rows y0..y1.
    void Gradient(int y0, int y1, Rgba top, Rgba bottom);
    // Rounded rectangle (inclusive corners).
    void RoundRect(int x0, int y0, int x1, int y1, int radius, Rgba color);
    // Darkens every transparent pixel next to an opaque one, so shapes read on any backdrop.
    void Outline(Rgba color);
    PixelCanvas Mirrored() const;
    const std::vector<Rgba>& Pixels() const { return pixels_; }

private:
    int width_, height_;
    std::vector<Rgba> pixels_;
};

// Registers the texture `name`, `width` x `height`, that `draw` paints on a blank canvas the
// first time its pixels are read: a run that never draws it (headless) never pays for it.
// Returns a sprite over all of it.
std::shared_ptr<const engine::Sprite> RegisterPainted(const std::string& name, int width, int height,
                                                      std::function<void(PixelCanvas&)> draw);

struct FighterLook {
    Rgba body = 0x2F6FE0FF;  // shirt
    Rgba trousers = 0x20304AFF;
    Rgba accent = 0xFFFFFFFF;  // headband (heroes) or belt and eyes (enemies)
    Rgba skin = 0xF0C8A0FF;
    Rgba hair = 0x2A1A10FF;
    bool headband = true;
    bool horns = false;
    int bulk = 0;  // extra pixels of width on each side of the torso
};

enum class Pose { Idle, Walk, Punch, Kick, Hit, Down };
inline constexpr int kPoseCount = 6;
std::string_view PoseName(Pose pose);

// Registers "<base>_<pose>_r" and "<base>_<pose>_l" for every pose.
void RegisterFighterTextures(const std::string& base, const FighterLook& look);
std::string FighterTextureName(std::string_view base, Pose pose, bool facingRight);
// Registers "<base>_portrait", a head-and-shoulders picture for the HUD, and returns it.
std::shared_ptr<const engine::Sprite> RegisterPortrait(const std::string& base, const FighterLook& look);

// Pixel size of a fighter sprite.
inline constexpr int kFighterWidth = 48;
inline constexpr int kFighterHeight = 72;

}  // namespace combat::art
