/*
 * Builds the front end's widgets by stacking images and labels from the UI builder and fitting
 * them with rect transforms. Order matters, since later children lie over earlier ones. Image
 * layers laid over a frame or button have raycastTarget turned off, so presses go to the object
 * beneath them.
 */
#include "game/ui_style.hpp"

#include <algorithm>

#include "engine/assets/resources.hpp"

namespace Style {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;

// Alpha is kept. With a factor of 0.62 a channel of 0.5 becomes 0.31; the result is not clamped,
// so the factor belongs between 0 and 1.
Color Darker(Color colour, float factor) { return {colour.r * factor, colour.g * factor, colour.b * factor, colour.a}; }

// Moves each channel part of the way to white and keeps alpha: 0.5 with an amount of 0.22 gives
// 0.5 + 0.5 * 0.22 = 0.61, and a channel already at 1 stays there.
Color Lighter(Color colour, float amount) {
    return {std::min(1.0f, colour.r + (1 - colour.r) * amount), std::min(1.0f, colour.g + (1 - colour.g) * amount),
            std::min(1.0f, colour.b + (1 - colour.b) * amount), colour.a};
}

engine::Image* MakeBackdrop(GameObject* canvas) {
    auto* base = ui::MakeImage(canvas, "Background", ui::kCenter, {0, 0}, {0, 0}, kBackground);
    base->gameObject()->GetComponent<engine::RectTransform>()->Stretch();
    base->raycastTarget = false;
    // Made after the base so that it lies over the plain colour; this is the image the caller gets
    // back.
    auto* pattern =
        ui::MakeImage(canvas, "BackgroundPattern", ui::kCenter, {0, 0}, {0, 0}, {1, 1, 1, 1}, "ui_hex_backdrop");
    pattern->gameObject()->GetComponent<engine::RectTransform>()->Stretch();
    pattern->raycastTarget = false;
    return pattern;
}

GameObject* MakePanel(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                      Color fill, Color edge, float edgeWidth) {
    // The frame is the panel itself, filled with the edge colour. The fill covers all but its rim.
    auto* frame = ui::MakeImage(parent, name, anchor, position, size, edge);
    auto* inner = ui::MakeImage(frame->gameObject(), "Fill", ui::kCenter, {0, 0}, {0, 0}, fill);
    // Inset by the edge width on each side: a 260x64 panel with an edge of 3 has a 254x58 fill.
    inner->gameObject()->GetComponent<engine::RectTransform>()->Stretch(edgeWidth, edgeWidth, edgeWidth, edgeWidth);
    inner->raycastTarget = false;
    return frame->gameObject();
}

engine::Button* MakeButton(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                           const std::string& caption, Color colour, std::function<void()> onClick, int fontSize) {
    // The button's own image serves as the dark lip. Its caption is left empty here because the
    // label has to be made after the face to lie over it.
    auto* button = ui::MakeButton(parent, name, anchor, position, size, "", Darker(colour, 0.62f), std::move(onClick));
    GameObject* object = button->gameObject();
    // The face sits above a darker lip, so the button reads as raised.
    auto* face = ui::MakeImage(object, "Face", ui::kCenter, {0, 0}, {0, 0}, colour);
    // Leaves 7 units of the lip uncovered along the bottom.
    face->gameObject()->GetComponent<engine::RectTransform>()->Stretch(0, 7, 0, 0);
    face->raycastTarget = false;
    auto* shine = ui::MakeImage(face->gameObject(), "Shine", ui::kTop, {0, 0}, {0, 0}, Lighter(colour, 0.22f));
    auto* shineLayout = shine->gameObject()->GetComponent<engine::RectTransform>();
    // Anchored to the full width and the top 45 percent of the face, so the band scales with the
    // button: one 107 high has a face of 100 and a band of 45.
    shineLayout->anchorMin = {0, 0.55f};
    shineLayout->anchorMax = {1, 1};
    shineLayout->sizeDelta = {0, 0};
    shineLayout->anchoredPosition = {0, 0};
    shine->raycastTarget = false;
    button->targetGraphic = face;
    if (!caption.empty()) {
        auto* label = ui::MakeLabel(object, "Text", ui::kCenter, {0, 3}, size, caption, fontSize, kText);
        // Uses the face's bottom inset of 7, so the caption is centred on the face and not on face
        // and lip together.
        label->gameObject()->GetComponent<engine::RectTransform>()->Stretch(8, 7, 8, 0);
        label->fontStyle = engine::FontStyle::Bold;
    }
    return button;
}

engine::Text* MakeCoinCounter(GameObject* canvas, const std::string& name) {
    GameObject* panel =
        MakePanel(canvas, name, ui::kTopRight, {-150, -48}, {260, 64}, {0.07f, 0.08f, 0.16f, 0.92f}, kGold, 3);
    auto* coin = ui::MakeImage(panel, "CoinIcon", ui::kLeft, {36, 0}, {48, 48}, kWhite, "ui_coin");
    coin->raycastTarget = false;
    // Reads "0" until the caller writes the balance into the returned label.
    auto* label = ui::MakeLabel(panel, "TotalCoins", ui::kCenter, {24, 0}, {180, 56}, "0", 34, kGold,
                                engine::TextAnchor::MiddleRight);
    label->fontStyle = engine::FontStyle::Bold;
    return label;
}

engine::Text* MakeTitle(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                        const std::string& text, int fontSize, Color colour) {
    GameObject* group = ui::MakeRect(parent, name, anchor, position, size);
    // Made before the label so that it lies behind it, 4 to the right and 5 down.
    auto* shadow = ui::MakeLabel(group, "Shadow", ui::kCenter, {4, -5}, size, text, fontSize, {0, 0, 0, 0.55f});
    shadow->fontStyle = engine::FontStyle::Bold;
    auto* label = ui::MakeLabel(group, "Label", ui::kCenter, {0, 0}, size, text, fontSize, colour);
    label->fontStyle = engine::FontStyle::Bold;
    return label;
}

}  // namespace Style
