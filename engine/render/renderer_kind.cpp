#include "engine/render/renderer_kind.hpp"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace engine::render {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;

// The GL context of an OpenGL renderer is current once the renderer is made.
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString || !SDL_GL_GetCurrentContext()) return {};
    const unsigned char* name = getString(kGlRenderer);
    return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
    if (const char* chosen = std::getenv("HEXA_WINDOW_RENDERER"); chosen && *chosen) {
        const std::string_view choice = chosen;
        if (choice == "software") return true;
        if (choice == "gpu") return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    const std::string_view driver = info.name ? info.name : "";
    if (driver.substr(0, 6) != "opengl") return false;
    const std::string name = GlRendererName();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

}  // namespace engine::render
