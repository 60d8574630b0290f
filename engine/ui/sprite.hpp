// Sprites and textures by name: PNG files under assets/sprites/, or pictures that our own
// code generates and registers at start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::filesystem::path file;         // a PNG on disk, or empty
    std::vector<std::uint32_t> pixels;  // RGBA8 (0xRRGGBBAA) when generated in code, rows from the top
    // A picture drawn in code may paint itself the first time it is needed instead, so that
    // runs that never draw it never pay for it.
    std::function<std::vector<std::uint32_t>()> paint;
    // The generated pixels: `pixels`, or what `paint` made on the first call.
    const std::vector<std::uint32_t>& Pixels() const {
        if (pixels.empty() && painted.empty() && paint) painted = paint();
        return pixels.empty() ? painted : pixels;
    }
    bool IsGenerated() const { return !pixels.empty() || paint; }
    mutable std::vector<std::uint32_t> painted;  // filled by Pixels()
    // How it is sampled when drawn bigger or smaller: Point keeps pixel art crisp.
    enum class FilterMode { Bilinear, Point };
    FilterMode filterMode = FilterMode::Bilinear;
};

struct Sprite {
    std::string name;
    std::shared_ptr<const Texture> texture;
    Rect rect;  // the part of the texture, in pixels from its top left
    Vector2 pivot{0.5f, 0.5f};
    static std::shared_ptr<const Sprite> Create(std::shared_ptr<const Texture> texture, Rect rect, Vector2 pivot);
};

}  // namespace engine
