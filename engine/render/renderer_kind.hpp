// Whether a window's renderer draws on a GPU or rasterises on the CPU (SDL's software
// renderer, or OpenGL served by Mesa's llvmpipe, softpipe or swrast, as under Xvfb).
#pragma once

struct SDL_Renderer;

namespace engine::render {

// `HEXA_WINDOW_RENDERER=gpu` or `software` overrides what the renderer says of itself.
bool RasterisesOnTheCpu(SDL_Renderer* renderer);

}  // namespace engine::render
