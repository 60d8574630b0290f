// The floor of drawing in a window: a program that only uploads one full-window picture and
// presents it, every frame, at 60 frames a second, through the path the game's window takes
// on this display (the window's own pixels where OpenGL rasterises on the CPU, else a
// streaming texture on the renderer). bench_window runs it beside the game and reads the
// line it prints: `frames=N wall=S process_cpu=S server_cpu=S`.
//
//   bench_window_floor SECONDS [X_SERVER_PID]
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/window_measure.hpp"
#include "engine/render/renderer_kind.hpp"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_floor SECONDS [X_SERVER_PID]\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const pid_t server = argc > 2 ? static_cast<pid_t>(std::atoi(argv[2])) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1,
                                    SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC)
               : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    // One picture that is not flat, so no layer can skip it.
    std::vector<Uint32> picture(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture[static_cast<std::size_t>(y) * kWidth + x] = 0xff000000u | static_cast<Uint32>(x * 255 / kWidth) << 16 |
                                                                static_cast<Uint32>(y * 255 / kHeight) << 8 | 0x40u;
    SDL_Surface* pixels = nullptr;
    SDL_Texture* texture = nullptr;
    if (engine::render::RasterisesOnTheCpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    }
    auto present = [&] {
        if (renderer) {
            SDL_UpdateTexture(texture, nullptr, picture.data(), kWidth * 4);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            return;
        }
        pixels = SDL_GetWindowSurface(window);
        if (!pixels) return;
        for (int y = 0; y < kHeight && y < pixels->h; ++y)
            std::memcpy(static_cast<Uint8*>(pixels->pixels) + static_cast<std::ptrdiff_t>(y) * pixels->pitch,
                        picture.data() + static_cast<std::size_t>(y) * kWidth,
                        static_cast<std::size_t>(std::min(kWidth, pixels->w)) * 4);
        SDL_UpdateWindowSurface(window);
    };
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 60));
    auto frameAt = [&](auto next) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        present();
        std::this_thread::sleep_until(next);
    };
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) frameAt(next += period);  // the window is mapped and warm
    const window_bench::Stopwatch watch(server);
    long frames = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        frameAt(next += period);
        ++frames;
    }
    const auto sample = watch.Stop();
    std::printf("frames=%ld wall=%.6f process_cpu=%.6f server_cpu=%.6f\n", frames, sample.wall, sample.processCpu,
                sample.serverCpu);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
