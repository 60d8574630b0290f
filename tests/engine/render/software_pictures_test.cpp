// The CPU blends give the very pixels of SDL's own surface blit, which the software renderer
// uses and every screenshot has always come from.
#include "engine/render/software_pictures.hpp"

#include "engine/render/draw_list.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::render::BlendRgbaOverArgb;
using engine::render::BlendTintedOverArgb;

// A surface of random pixels with the alphas pictures have most: clear, opaque and between.
SDL_Surface* Noise(Uint32 format, int width, int height, unsigned seed) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    std::mt19937 random(seed);
    auto* pixels = static_cast<Uint32*>(surface->pixels);
    for (int i = 0; i < width * height; ++i) {
        Uint32 value = random();
        const Uint32 alpha = std::array<Uint32, 4>{0, 255, 128, value & 0xff}[random() % 4];
        value = format == SDL_PIXELFORMAT_RGBA8888 ? (value & 0xffffff00u) | alpha : (value & 0x00ffffffu) | alpha << 24;
        pixels[i] = value;
    }
    // A run of clear and a run of opaque pixels, as the fast paths take them.
    for (int x = 0; x < 8 && x < width; ++x) pixels[x] = 0;
    for (int x = 8; x < 16 && x < width; ++x)
        pixels[x] = format == SDL_PIXELFORMAT_RGBA8888 ? pixels[x] | 0xffu : pixels[x] | 0xff000000u;
    return surface;
}

bool SamePixels(const SDL_Surface* a, const SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                        static_cast<const Uint8*>(b->pixels) + y * b->pitch, static_cast<std::size_t>(a->w) * 4))
            return false;
    return true;
}

TEST(SoftwarePictures, BlendsGiveTheSamePixelsAsSdlsBlit) {
    struct Case {
        std::string name;
        Uint32 format;
        SDL_Color tint;  // white and opaque: no tint
        SDL_Rect from;
        SDL_Point at;
        SDL_Rect clip;
    };
    const SDL_Rect all{0, 0, 64, 48};
    const std::vector<Case> cases = {
        {"a picture with its own alpha", SDL_PIXELFORMAT_RGBA8888, {255, 255, 255, 255}, {0, 0, 37, 29}, {5, 7}, all},
        {"off the top left", SDL_PIXELFORMAT_RGBA8888, {255, 255, 255, 255}, {3, 2, 37, 29}, {-9, -4}, all},
        {"off the bottom right, clipped", SDL_PIXELFORMAT_RGBA8888, {255, 255, 255, 255}, {0, 0, 37, 29}, {40, 30}, {20, 10, 33, 31}},
        {"a tinted text", SDL_PIXELFORMAT_ARGB8888, {247, 133, 26, 255}, {0, 0, 37, 29}, {11, 3}, all},
        {"a translucent shadow", SDL_PIXELFORMAT_ARGB8888, {0, 0, 0, 140}, {1, 1, 33, 21}, {-2, 20}, {0, 0, 40, 40}},
        {"a faded picture", SDL_PIXELFORMAT_RGBA8888, {255, 255, 255, 179}, {0, 0, 37, 29}, {30, 1}, all},
        {"a tinted picture", SDL_PIXELFORMAT_RGBA8888, {90, 200, 255, 255}, {2, 0, 35, 29}, {0, 0}, {7, 7, 5, 5}},
    };
    for (const Case& c : cases) {
        SDL_Surface* source = Noise(c.format, 40, 32, 7);
        SDL_Surface* ours = Noise(SDL_PIXELFORMAT_ARGB8888, all.w, all.h, 11);
        SDL_Surface* sdls = Noise(SDL_PIXELFORMAT_ARGB8888, all.w, all.h, 11);
        const bool tinted = c.tint.r != 255 || c.tint.g != 255 || c.tint.b != 255 || c.tint.a != 255;
        if (tinted)
            BlendTintedOverArgb(*source, c.from, *ours, c.at.x, c.at.y, c.clip, c.tint);
        else
            BlendRgbaOverArgb(*source, c.from, *ours, c.at.x, c.at.y, c.clip);
        SDL_SetSurfaceColorMod(source, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetSurfaceAlphaMod(source, c.tint.a);
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
        SDL_SetClipRect(sdls, &c.clip);
        SDL_Rect from = c.from, to{c.at.x, c.at.y, c.from.w, c.from.h};
        ASSERT_EQ(SDL_BlitSurface(source, &from, sdls, &to), 0) << SDL_GetError();
        EXPECT_TRUE(SamePixels(ours, sdls)) << c.name;
        SDL_FreeSurface(source);
        SDL_FreeSurface(ours);
        SDL_FreeSurface(sdls);
    }
}

TEST(SoftwarePictures, FillsGiveTheSamePixelsAsSdlsFills) {
    const SDL_Rect clip{4, 3, 50, 40};
    for (const SDL_Color colour : {SDL_Color{25, 111, 52, 255}, SDL_Color{28, 33, 59, 247}, SDL_Color{200, 10, 90, 1},
                                   SDL_Color{13, 15, 26, 191}}) {
        SDL_Surface* ours = Noise(SDL_PIXELFORMAT_ARGB8888, 64, 48, 3);
        SDL_Surface* sdls = Noise(SDL_PIXELFORMAT_ARGB8888, 64, 48, 3);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(ours);
        {
            engine::render::SoftwarePictures pictures(renderer, ours);
            engine::render::DrawCommand fill;
            fill.kind = engine::render::DrawCommand::Kind::Fill;
            fill.target = {-5, 9, 60, 50};
            fill.color = colour;
            pictures.FillRect(fill, &clip);
            // SDL's renderer, blending even the opaque colour, as the frames were drawn before.
            SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(sdls);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(sdl, colour.r, colour.g, colour.b, colour.a);
            SDL_RenderSetClipRect(sdl, &clip);
            SDL_RenderFillRect(sdl, &fill.target);
            SDL_RenderFlush(sdl);
            SDL_DestroyRenderer(sdl);
        }
        EXPECT_TRUE(SamePixels(ours, sdls)) << "alpha " << int{colour.a};
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(ours);
        SDL_FreeSurface(sdls);
    }
}

}  // namespace
