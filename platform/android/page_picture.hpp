// A page's picture as the browser sends it (base64 PNG), decoded into the engine's pixel
// layout (0xRRGGBBAA, rows from the top) off the frame thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::android {

struct PagePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// None when the text is not base64 or the bytes are not a PNG of a sane size.
std::optional<PagePicture> DecodePagePicture(std::string_view base64Png);

}  // namespace platform::android
