/*
 * Checks where UI rectangles end up: the scale factor of a canvas first, then single layouts,
 * nested and scaled ones, and a full-size one on a tall screen. Each layout test creates its own
 * application and sets the screen resolution before it builds a canvas, because the expected
 * numbers depend on that size. Canvas rectangles are in canvas units with y up from the bottom;
 * screen rectangles are in pixels with y down from the top.
 */
#include "engine/ui/rect_transform.hpp"

#include <gtest/gtest.h>

#include "engine/core/screen.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_builder.hpp"

namespace {

using engine::CanvasScaler;
using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::testing::TestApp;

void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << "y";
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << "width";
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << "height";
}

TEST(CanvasScaler, ScaleFactorBlendsWidthAndHeightLogarithmically) {
    CanvasScaler scaler;  // 1280 x 720 reference
    // A match of 0 takes the width ratio and 1 the height ratio. For 1080 x 2400 these are 0.84375
    // and 3.3333, and halfway the result is their geometric mean, sqrt(0.84375 * 3.3333) =
    // 1.677051, not the arithmetic mean of about 2.09.
    const struct {
        float width, height, match, expected;
    } cases[] = {
        {1280, 720, 0.0f, 1.0f},           {1920, 1080, 0.0f, 1.5f},          {1920, 1080, 1.0f, 1.5f},
        {1080, 2400, 0.0f, 0.84375f},      {1080, 2400, 1.0f, 2400.0f / 720}, {1080, 2400, 0.5f, 1.677051f},
        {1080, 2400, 2.0f, 2400.0f / 720},  // the match is clamped to [0, 1]
    };
    for (const auto& c : cases) {
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ScaleFactorFor(c.width, c.height), c.expected, 1e-4)
            << c.width << "x" << c.height << " match " << c.match;
    }
    // In this mode the screen size and the match, still 2 from the last case, have no influence.
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler.scaleFactor = 2;
    EXPECT_EQ(scaler.ScaleFactorFor(1080, 2400), 2.0f);
}

// Where the anchors lie apart, `size` is added to the distance between them. In the bottom row the
// width is 1280 - 100 = 1180, and the centred pivot puts the left edge at 640 - 590 = 50.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect canvasRect;
};

// On a 1920 x 1080 screen a 1280 x 720 canvas has a scale factor of 1.5.
const LayoutCase kLayouts[] = {
    {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {540, 310, 200, 100}},
    {"top left, pivot top left", {0, 1}, {0, 1}, {0, 1}, {20, -10}, {100, 50}, {20, 660, 100, 50}},
    {"offset from the right edge", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-40, 100}, {80, 60}, {1160, 430, 80, 60}},
    {"stretched along the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {-100, 80}, {50, 30, 1180, 80}},
};

TEST(RectTransform, RectanglesFollowAnchorsPivotAndSize) {
    TestApp app;
    engine::Screen::SetResolution(1920, 1080);
    GameObject* canvas = engine::ui::MakeCanvas("Canvas", {1280, 720}, 0.5f);
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        auto* rect = GameObject::Create(layout.name, canvas)->AddComponent<RectTransform>();
        rect->anchorMin = layout.anchorMin;
        rect->anchorMax = layout.anchorMax;
        rect->pivot = layout.pivot;
        rect->anchoredPosition = layout.position;
        rect->sizeDelta = layout.size;
        ExpectRect(rect->CanvasRect(), layout.canvasRect);
        const Rect& c = layout.canvasRect;  // on screen: scaled by 1.5, y down from the top
        // The top edge, y + height, becomes the screen's y. For the centred case that is 1080 -
        // 410 * 1.5 = 465.
        ExpectRect(rect->ScreenRect(), {c.x * 1.5f, 1080 - (c.y + c.height) * 1.5f, c.width * 1.5f, c.height * 1.5f});
    }
}

TEST(RectTransform, StretchInsetsAndScaledParentsCompose) {
    TestApp app;
    engine::Screen::SetResolution(1280, 720);
    GameObject* canvas = engine::ui::MakeCanvas("Canvas");
    auto* panel = engine::ui::MakeStretched(canvas, "Panel")->GetComponent<RectTransform>();
    // The insets are left, bottom, right, top: 1280 - 10 - 30 = 1240 wide and 720 - 20 - 40 = 660
    // high.
    panel->Stretch(10, 20, 30, 40);
    ExpectRect(panel->CanvasRect(), {10, 20, 1240, 660});

    GameObject* box = engine::ui::MakeRect(canvas, "Box", engine::ui::kCenter, {0, 0}, {400, 200});
    box->transform.localScale = {2, 2, 1};
    // The scale works around the pivot: 800 x 400 about the centre (640, 360) starts at (240,
    // 160).
    ExpectRect(box->GetComponent<RectTransform>()->CanvasRect(), {240, 160, 800, 400});
    // A child's size and offset are in its parent's (scaled) units.
    auto* corner = GameObject::Create("Corner", box)->AddComponent<RectTransform>();
    corner->anchorMin = corner->anchorMax = corner->pivot = {1, 1};
    corner->anchoredPosition = {-10, -10};
    corner->sizeDelta = {50, 20};
    // The box's upper right corner is (1040, 560). The doubled offset moves the pivot to (1020,
    // 540), and the doubled size of 100 x 40 extends left and down from there.
    ExpectRect(corner->CanvasRect(), {920, 500, 100, 40});
    // An object without a layout passes its parent's rectangle on.
    auto* inner = GameObject::Create("Inner", GameObject::Create("Plain", box))->AddComponent<RectTransform>();
    inner->Stretch();
    ExpectRect(inner->CanvasRect(), {240, 160, 800, 400});
}

TEST(RectTransform, TheCanvasFollowsTheScreen) {
    TestApp app;
    engine::Screen::SetResolution(1080, 2400);  // a portrait phone
    GameObject* canvas = engine::ui::MakeCanvas("Canvas", {1280, 720}, 0.0f);
    auto* full = engine::ui::MakeStretched(canvas, "Full")->GetComponent<RectTransform>();
    // With a match of 0 the canvas stays 1280 wide and only its height grows, to about 2844.
    ExpectRect(full->CanvasRect(), {0, 0, 1280, 2400 / 0.84375f});
    ExpectRect(full->ScreenRect(), {0, 0, 1080, 2400});
}

}  // namespace
