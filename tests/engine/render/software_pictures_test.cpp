// The CPU blends give the very pixels of SDL's own surface blit, which the software renderer
// uses and every screenshot has always come from.
#include "engine/render/software_pictures.hpp"

#include "engine/render/draw_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::render::BlendRgbaOverArgb;
using engine::render::BlendTintedOverArgb;
using engine::render::DrawList;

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

// Records the bands a frame is drawn in, copying each out as a window does the moment it hears of it.
struct Bands final : engine::render::DrawnPart {
    SDL_Surface* frame;
    SDL_Surface* window;
    std::vector<SDL_Rect> drawn;
    Bands(SDL_Surface* f, SDL_Surface* w) : frame(f), window(w) {}
    void Drawn(const SDL_Rect& part) override {
        drawn.push_back(part);
        SDL_Rect from = part, to = part;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(frame, &from, window, &to);
    }
};

TEST(SoftwarePictures, AFrameDrawnInBandsHasThePixelsOfSdlsRendererDrawingItWhole) {
    constexpr int kWidth = 200, kHeight = 120;
    // One renderer drawing with the CPU copies, one with SDL alone; each has its own textures.
    struct Side {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_Texture* smooth = nullptr;
        SDL_Texture* crisp = nullptr;
        ~Side() {
            SDL_DestroyTexture(smooth);
            SDL_DestroyTexture(crisp);
            SDL_DestroyRenderer(renderer);
            SDL_FreeSurface(surface);
        }
    };
    SDL_Surface* picture = Noise(SDL_PIXELFORMAT_RGBA8888, 20, 12, 5);
    SDL_Surface* shape = Noise(SDL_PIXELFORMAT_RGBA8888, 9, 9, 9);
    Side ours, sdls;
    for (Side* side : {&ours, &sdls}) {
        side->smooth = SDL_CreateTextureFromSurface(side->renderer, picture);
        side->crisp = SDL_CreateTextureFromSurface(side->renderer, shape);
        SDL_SetTextureBlendMode(side->smooth, SDL_BLENDMODE_BLEND);
        SDL_SetTextureBlendMode(side->crisp, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(side->smooth, SDL_ScaleModeLinear);
        SDL_SetTextureScaleMode(side->crisp, SDL_ScaleModeNearest);
    }
    // Crossing the bands' edges: a smooth stretch, a rounded box's edges and middle stretched
    // from single pixels (tinted, plain, and off the left side), a point-sampled stretch SDL
    // must draw whole, and fills.
    const SDL_Rect pointSampled{150, 20, 23, 37};
    auto frame = [&](const Side& side) {
        DrawList list;
        list.Begin(kWidth, kHeight);
        list.AddClear({10, 20, 40, 255});
        list.AddCopy(side.smooth, {0, 0, 20, 12}, {7, 10, 150, 90}, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, false);
        list.AddCopy(side.crisp, {4, 0, 1, 4}, {20, 28, 130, 4}, {255, 219, 77, 255}, SDL_BLENDMODE_BLEND, false);
        list.AddCopy(side.crisp, {0, 4, 4, 1}, {-3, 25, 4, 70}, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, false);
        list.AddCopy(side.crisp, {4, 4, 1, 1}, {40, 50, 100, 60}, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, false);
        list.AddCopy(side.crisp, {0, 2, 9, 1}, {10, 20, 9, 30}, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, false);
        list.AddCopy(side.crisp, {5, 4, 4, 1}, {60, 58, 4, 40}, {0, 0, 0, 115}, SDL_BLENDMODE_BLEND, false);
        list.AddFill({30, 60, 90, 50}, {25, 111, 52, 255});
        list.AddFill({100, 5, 80, 100}, {28, 33, 59, 247});
        list.AddCopy(side.crisp, {0, 0, 9, 9}, pointSampled, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, false);
        return list;
    };
    const DrawList ourFrame = frame(ours), sdlFrame = frame(sdls);
    sdlFrame.Draw(sdls.renderer);
    SDL_RenderFlush(sdls.renderer);

    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    engine::render::SoftwarePictures pictures(ours.renderer, ours.surface);
    pictures.Keep(ours.smooth, SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA8888, 0));
    pictures.Keep(ours.crisp, SDL_ConvertSurfaceFormat(shape, SDL_PIXELFORMAT_RGBA8888, 0));
    // The stretch is kept when it is drawn a second time: from the frame after, it is drawn in parts.
    for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
        SDL_FillRect(ours.surface, nullptr, 0);
        Bands bands(ours.surface, window);
        ourFrame.Draw(ours.renderer, nullptr, &pictures, &bands);
        pictures.EndFrame(180);
        EXPECT_TRUE(SamePixels(window, sdls.surface)) << "frame " << frameNumber << ", as each band was told";
        int row = 0;
        for (const SDL_Rect& band : bands.drawn) {
            EXPECT_EQ(band.y, row);
            EXPECT_EQ(band.w, kWidth);
            row += band.h;
            const int bottom = band.y + band.h;
            EXPECT_FALSE(bottom > pointSampled.y && bottom < pointSampled.y + pointSampled.h)
                << "a band ends inside the copy SDL draws";
        }
        EXPECT_EQ(row, kHeight);
        if (frameNumber == 2) {
            EXPECT_GE(bands.drawn.size(), 3u) << "frame " << frameNumber;
        }
    }
    // A part redrawn over the whole, in bands, changes nothing.
    const SDL_Rect part = ourFrame.ExactClip({30, 40, 60, 50}, &pictures);
    ourFrame.Draw(ours.renderer, &part, &pictures);
    SDL_RenderFlush(ours.renderer);
    EXPECT_TRUE(SamePixels(ours.surface, sdls.surface)) << "after a partial redraw";
    SDL_FreeSurface(window);
    SDL_FreeSurface(picture);
    SDL_FreeSurface(shape);
}

}  // namespace
