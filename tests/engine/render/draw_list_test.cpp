#include "engine/render/draw_list.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::render::DrawList;

constexpr int kWidth = 160, kHeight = 90;

// A software target of the list's size, drawn into by SDL's own renderer.
struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~Target() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    bool SamePixels(const Target& other) const {
        for (int y = 0; y < kHeight; ++y)
            if (std::memcmp(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch,
                            static_cast<const Uint8*>(other.surface->pixels) + y * other.surface->pitch, kWidth * 4))
                return false;
        return true;
    }
};

// A backdrop with two translucent boxes, as the menus draw them; `more` adds to it.
DrawList Frame(int firstBoxX = 10, SDL_Color secondBox = {40, 200, 90, 200},
               const std::function<void(DrawList&)>& more = {}) {
    DrawList list;
    list.Begin(kWidth, kHeight);
    list.AddClear({10, 20, 40, 255});
    list.AddGradient({30, 30, 60, 255}, {5, 5, 10, 255});
    list.AddFill({firstBoxX, 10, 40, 30}, {200, 100, 50, 160});
    list.AddFill({60, 40, 50, 30}, secondBox);
    if (more) more(list);
    return list;
}

// Draws `after` over `before` inside their difference only; the pixels must be those of `after` drawn whole.
SDL_Rect ExpectPartialDrawGivesTheWholePicture(const DrawList& before, const DrawList& after, const std::string& name) {
    const SDL_Rect area = after.DifferenceFrom(before);
    Target partly, whole;
    before.Draw(partly.renderer);
    after.Draw(partly.renderer, &area);
    after.Draw(whole.renderer);
    EXPECT_TRUE(partly.SamePixels(whole)) << name;
    return area;
}

TEST(DrawList, DrawingOnlyWhatDiffersGivesTheWholeFramesPicture) {
    struct Case {
        std::string name;
        std::function<void(DrawList&)> change;
        bool partial;
    };
    const DrawList before = Frame();
    const std::vector<Case> cases = {
        {"a box appears",
         [](DrawList& l) {
             l.AddFill({100, 5, 20, 20}, {255, 255, 255, 128});
         },
         true},
        {"a box over another",
         [](DrawList& l) {
             l.AddFill({30, 20, 50, 40}, {0, 0, 255, 90});
         },
         true},
        {"an opaque layer over all",
         [](DrawList& l) {
             l.AddFill({0, 0, kWidth, kHeight}, {9, 9, 9, 255});
         },
         false},
    };
    for (const Case& c : cases) {
        const SDL_Rect area =
            ExpectPartialDrawGivesTheWholePicture(before, Frame(10, {40, 200, 90, 200}, c.change), c.name);
        EXPECT_EQ(area.w * area.h < kWidth * kHeight, c.partial) << c.name;
    }
    // One box moved, the other recoloured: the commands differ in place.
    const SDL_Rect area = ExpectPartialDrawGivesTheWholePicture(before, Frame(14, {40, 90, 200, 200}), "moved");
    EXPECT_EQ(area.x, 10);
    EXPECT_EQ(area.w, 100);
}

TEST(DrawList, EqualFramesDifferNowhere) {
    const SDL_Rect area = Frame().DifferenceFrom(Frame());
    EXPECT_TRUE(SDL_RectEmpty(&area));
    EXPECT_TRUE(Frame() == Frame());
    DrawList resized;
    resized.Begin(kWidth * 2, kHeight);
    const SDL_Rect whole = resized.DifferenceFrom(Frame());
    EXPECT_EQ(whole.w, kWidth * 2);
}

}  // namespace
