#include <SDL_image.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/resources.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/material.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "render_fixture.hpp"

namespace {

using engine::Color;
using render_test::Expected;
using render_test::Near;
using render_test::RenderFixture;

constexpr Color kRed{0.9f, 0.1f, 0.1f, 1};
constexpr Color kBlue{0.1f, 0.2f, 0.9f, 1};
constexpr Color kGreen{0.1f, 0.8f, 0.2f, 1};

TEST_F(RenderFixture, LaterObjectsCoverEarlierOnesAndInactiveOnesAreNotDrawn) {
    Box(canvas, "Back", 100, 100, 300, 200, kRed);
    Box(canvas, "Front", 250, 150, 300, 200, kBlue);
    Box(canvas, "Hidden", 700, 100, 200, 200, kGreen)->gameObject()->SetActive(false);
    auto* parent = Box(canvas, "HiddenParent", 700, 400, 200, 200, kGreen);
    Box(parent->gameObject(), "VisibleChild", 700, 400, 100, 100, kRed);
    parent->gameObject()->SetActive(false);

    EXPECT_TRUE(Near(PixelAt(150, 120), Expected(kRed)));
    EXPECT_TRUE(Near(PixelAt(300, 200), Expected(kBlue))) << "the overlap shows the later sibling";
    EXPECT_TRUE(Near(PixelAt(800, 200), Backdrop(200))) << "an inactive object is not drawn";
    EXPECT_TRUE(Near(PixelAt(750, 450), Backdrop(450))) << "nor are the children of one";
}

TEST_F(RenderFixture, CanvasesDrawBySortingOrderWhateverTheirCreationOrder) {
    auto* front = engine::ui::MakeCanvas("Front", {1280, 720}, 0.5f, 10);
    Box(front, "Top", 100, 100, 200, 200, kGreen);
    Box(canvas, "Bottom", 100, 100, 200, 200, kRed);
    EXPECT_TRUE(Near(PixelAt(200, 200), Expected(kGreen)));
}

TEST_F(RenderFixture, TheScalerMapsTheReferenceLayoutOntoAnySmallerScreen) {
    engine::Screen::SetResolution(640, 360);
    Box(canvas, "Panel", 640, 360, 640, 360, kBlue);  // the lower right quarter of 1280x720
    EXPECT_EQ(renderer->width(), 1280) << "before the next render";
    EXPECT_TRUE(Near(PixelAt(480, 270), Expected(kBlue)));
    EXPECT_EQ(renderer->width(), 640);
    EXPECT_TRUE(Near(PixelAt(300, 170), Backdrop(170)));
}

TEST_F(RenderFixture, ButtonsShowTheirPressedTint) {
    constexpr Color kFace{0.2f, 0.6f, 1.0f, 1};
    auto* button = ButtonAt(canvas, "Play", 500, 300, 200, 100, kFace, nullptr);
    EXPECT_TRUE(Near(PixelAt(600, 350), Expected(kFace)));

    bridge.Handle(MouseMotion(600, 350));
    app->Frames(1);
    bridge.Handle(MouseButton(600, 350, true));
    app->Frames(1);
    ASSERT_EQ(button->CurrentState(), engine::Selectable::State::Pressed);
    const Color tint = button->colors.pressed;
    EXPECT_TRUE(Near(PixelAt(600, 350), Expected({kFace.r * tint.r, kFace.g * tint.g, kFace.b * tint.b, 1})));
}

TEST_F(RenderFixture, TheSelectedButtonHasAFocusRingOutsideItsRectangle) {
    auto* first = ButtonAt(canvas, "First", 200, 300, 200, 100, kBlue, nullptr);
    ButtonAt(canvas, "Second", 700, 300, 200, 100, kBlue, nullptr);
    // The ring sits a few pixels outside the button's left edge, level with its centre.
    const int ringX = 200 - 5, ringY = 350;
    const auto before = PixelAt(ringX, ringY);
    EXPECT_TRUE(Near(before, Backdrop(ringY)));

    first->Select();
    const auto after = PixelAt(ringX, ringY);
    EXPECT_FALSE(Near(after, Backdrop(ringY), 40)) << "the selected button shows a ring";
    EXPECT_TRUE(Near(PixelAt(700 - 5, ringY), Backdrop(ringY))) << "only around the selected one";
}

TEST_F(RenderFixture, AProgressMaterialFillsItsBarToTheFraction) {
    constexpr Color kFill{1.0f, 0.5f, 0.0f, 1};
    auto* bar = Box(canvas, "ProgressBar", 400, 600, 400, 40, kFill);
    bar->material = std::make_shared<engine::Material>("UI/Progress");
    bar->material->SetFloat("_Progress", 0.5f);

    EXPECT_TRUE(Near(PixelAt(450, 620), Expected(kFill)));
    EXPECT_TRUE(Near(PixelAt(595, 620), Expected(kFill)));
    const auto track = PixelAt(750, 620);
    EXPECT_FALSE(Near(track, Expected(kFill), 60)) << "the second half is the unfilled track";
    EXPECT_FALSE(Near(track, Backdrop(620), 2)) << "and the track is drawn";

    bar->material->SetFloat("_Progress", 1.0f);
    EXPECT_TRUE(Near(PixelAt(750, 620), Expected(kFill)));
}

TEST_F(RenderFixture, FilledImagesDrawFromTheLeft) {
    auto* image = Box(canvas, "Health", 100, 100, 400, 50, kGreen);
    image->type = engine::Image::Type::Filled;
    image->fillAmount = 0.25f;
    EXPECT_TRUE(Near(PixelAt(150, 125), Expected(kGreen)));
    EXPECT_TRUE(Near(PixelAt(300, 125), Backdrop(125)));
}

TEST_F(RenderFixture, SpritesFromGeneratedPixelsAreTintedByTheImageColour) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "test_halves";
    texture->width = 2;
    texture->height = 1;
    texture->pixels = {0xff0000ffu, 0xffffffffu};  // red | white
    engine::Resources::RegisterTexture(texture);
    auto* image = Box(canvas, "Halves", 100, 100, 200, 100, {1, 1, 1, 1});
    image->sprite = engine::Resources::LoadSprite("test_halves");
    EXPECT_TRUE(Near(PixelAt(110, 150), {255, 0, 0}, 10));
    EXPECT_TRUE(Near(PixelAt(290, 150), {255, 255, 255}, 10));

    // Bilinear sampling blends across the middle; point sampling keeps each texel whole.
    const auto blended = PixelAt(190, 150);
    EXPECT_FALSE(Near(blended, {255, 0, 0}, 10));
    texture->filterMode = engine::Texture::FilterMode::Point;
    auto crisp = std::make_shared<engine::Texture>(*texture);
    crisp->name = "test_halves_crisp";
    engine::Resources::RegisterTexture(crisp);
    image->sprite = engine::Resources::LoadSprite("test_halves_crisp");
    EXPECT_TRUE(Near(PixelAt(198, 150), {255, 0, 0}, 2));
    EXPECT_TRUE(Near(PixelAt(202, 150), {255, 255, 255}, 2));

    image->color = {0, 1, 0, 1};
    EXPECT_TRUE(Near(PixelAt(290, 150), {0, 255, 0}, 10)) << "white times the tint";
    image->color = {1, 1, 1, 0};
    EXPECT_TRUE(Near(PixelAt(290, 150), Backdrop(150))) << "alpha 0 draws nothing";
}

TEST_F(RenderFixture, ATranslucentLayerShowsWhatIsUnderItDimmed) {
    // The please-wait overlay's layer: black at alpha 0.4 stretched over the whole screen.
    Box(canvas, "White", 0, 0, 640, 720, {1, 1, 1, 1});
    auto* layer = engine::ui::MakeStretched(canvas, "AsyncOperationUI")->AddComponent<engine::Image>();
    layer->color = {0, 0, 0, 0.4f};
    EXPECT_TRUE(Near(PixelAt(320, 360), Expected({0.6f, 0.6f, 0.6f, 1})));
    layer->gameObject()->SetActive(false);
    const auto bare = PixelAt(960, 360);
    layer->gameObject()->SetActive(true);
    const auto dimmed = PixelAt(960, 360);
    EXPECT_NEAR(dimmed.b, bare.b * 0.6, 2);
}

TEST_F(RenderFixture, TextIsDrawnInItsColourInsideItsRectangle) {
    engine::ui::MakeLabel(canvas, "Text", engine::ui::kCenter, {0, 0}, {1280, 720}, "<i>Please Wait...</i>", 100,
                          {1, 1, 1, 1});
    std::string error;
    ASSERT_TRUE(renderer->Render(error)) << error;
    int bright = 0, brightOutsideBand = 0;
    for (int y = 0; y < 720; y += 2)
        for (int x = 0; x < 1280; x += 2) {
            const auto p = render_test::Unpack(renderer->PixelAt(x, y));
            if (p.r > 200 && p.g > 200 && p.b > 200) {
                ++bright;
                if (y < 280 || y > 440) ++brightOutsideBand;
            }
        }
    EXPECT_GT(bright, 500) << "the words are drawn";
    EXPECT_EQ(brightOutsideBand, 0) << "one centred line of size 100";
}

// Text is laid out once and kept while it stays the same: every change to a label shows.
TEST_F(RenderFixture, EveryChangeToALabelShowsInTheNextFrame) {
    auto* label =
        engine::ui::MakeLabel(canvas, "Text", engine::ui::kCenter, {0, 0}, {900, 400}, "Wait", 60, {1, 1, 1, 1});
    auto picture = [&] {
        std::string error;
        EXPECT_TRUE(renderer->Render(error)) << error;
        std::vector<std::uint32_t> pixels;
        for (int y = 160; y < 560; y += 2)
            for (int x = 190; x < 1090; x += 2) pixels.push_back(renderer->PixelAt(x, y));
        return pixels;
    };
    auto last = picture();
    EXPECT_TRUE(picture() == last) << "an unchanged label draws the same";
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"text", [&] { label->text = "Wait more"; }},
        {"size", [&] { label->fontSize = 90; }},
        {"style", [&] { label->fontStyle = engine::FontStyle::Bold; }},
        {"colour", [&] { label->color = kRed; }},
        {"rich text", [&] { label->text = "Wait <i>more</i>"; }},
        {"box width (wraps)",
         [&] {
             label->gameObject()->GetComponent<engine::RectTransform>()->sizeDelta = {300, 400};
         }},
        {"scale",
         [&] {
             label->gameObject()->transform.localScale = {0.5f, 0.5f, 1};
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        auto now = picture();
        EXPECT_TRUE(now != last) << what;
        last = std::move(now);
    }
}

TEST_F(RenderFixture, ScreenshotsArePngsOfTheScreenSize) {
    Box(canvas, "Panel", 0, 0, 640, 720, kRed);
    const auto file = app->dataDirectory() / "frame.png";
    std::string error;
    ASSERT_TRUE(renderer->SaveScreenshot(file, error)) << error;
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 1280);
    EXPECT_EQ(png->h, 720);
    SDL_FreeSurface(png);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));

    // A missing folder, or a file in a folder's place, is an error naming the path, not a
    // silent success; no folder is made.
    const auto blocker = app->dataDirectory() / "blocker";
    std::ofstream(blocker) << "x";
    for (const auto& unwritable : {app->dataDirectory() / "shots" / "frame.png", blocker / "frame.png"}) {
        error.clear();
        EXPECT_FALSE(renderer->SaveScreenshot(unwritable, error));
        EXPECT_NE(error.find("cannot write " + unwritable.string()), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(app->dataDirectory() / "shots"));
}

}  // namespace
