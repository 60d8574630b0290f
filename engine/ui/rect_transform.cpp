/*
 * Works out a layout's rectangle by climbing to the root and coming back down. FrameOf asks
 * ParentFrame for the parent's rectangle and accumulated scale, then applies the object's own
 * anchors, pivot and scale to them. CanvasRect returns that result, and ScreenRect turns it into
 * pixels with the outermost canvas's scale factor. Nothing is cached, so a changed ancestor shows
 * in the next call.
 */
#include "engine/ui/rect_transform.hpp"

#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {
namespace {

struct Frame {
    Rect rect;  // canvas units
    // Product of the local scales from below the root down to this object.
    Vector2 scale{1, 1};
};

Frame FrameOf(const GameObject& object);

// The recursion ends at an object without a parent: its frame is its canvas's size, or the
// screen's size when it has no canvas.
Frame ParentFrame(const GameObject& object) {
    if (object.parent()) return FrameOf(*object.parent());
    Frame root;
    const Vector2 size = [&] {
        if (auto* canvas = object.GetComponent<Canvas>()) return canvas->size();
        return Vector2{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    }();
    root.rect = {0, 0, size.x, size.y};
    return root;
}

Frame FrameOf(const GameObject& object) {
    const auto* layout = object.GetComponent<RectTransform>();
    // A root canvas covers the screen; objects without a layout take their parent's frame.
    if (!layout || (!object.parent() && object.GetComponent<Canvas>())) {
        // On a root canvas this skips its own anchors and local scale.
        Frame frame = ParentFrame(object);
        if (object.parent()) {
            frame.scale = {frame.scale.x * object.transform.localScale.x,
                           frame.scale.y * object.transform.localScale.y};
        }
        return frame;
    }
    const Frame parent = ParentFrame(object);
    const Rect& p = parent.rect;
    // The parent's rectangle already includes its scale, so the anchor span needs none; sizeDelta
    // and anchoredPosition do.
    const float minX = p.x + layout->anchorMin.x * p.width, maxX = p.x + layout->anchorMax.x * p.width;
    const float minY = p.y + layout->anchorMin.y * p.height, maxY = p.y + layout->anchorMax.y * p.height;
    Vector2 size{maxX - minX + layout->sizeDelta.x * parent.scale.x,
                 maxY - minY + layout->sizeDelta.y * parent.scale.y};
    const Vector2 reference{minX + (maxX - minX) * layout->pivot.x, minY + (maxY - minY) * layout->pivot.y};
    const Vector2 pivotPoint{reference.x + layout->anchoredPosition.x * parent.scale.x,
                             reference.y + layout->anchoredPosition.y * parent.scale.y};
    const Vector3& own = object.transform.localScale;
    // Scaling happens about the pivot. With a centred pivot at x 640 and width 100, a local scale
    // of 2 gives width 200 and a left edge at 540.
    size = {size.x * own.x, size.y * own.y};
    Frame frame;
    frame.rect = {pivotPoint.x - layout->pivot.x * size.x, pivotPoint.y - layout->pivot.y * size.y, size.x, size.y};
    frame.scale = {parent.scale.x * own.x, parent.scale.y * own.y};
    return frame;
}

// The walk goes on past the first canvas, so the outermost one wins; null when there is none.
const Canvas* RootCanvas(const GameObject& object) {
    const Canvas* found = nullptr;
    for (const GameObject* current = &object; current; current = current->parent())
        if (auto* canvas = current->GetComponent<Canvas>()) found = canvas;
    return found;
}

}  // namespace

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // With left 10 and right 30 in a parent 100 wide, the size is 100 - 40 = 60 and the centre
    // moves by -10 to 40, so the rectangle runs from 10 to 70.
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
}

void RectTransform::Place(Vector2 anchor, Vector2 position, Vector2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

Rect RectTransform::CanvasRect() const { return FrameOf(*gameObject()).rect; }

Vector2 RectTransform::rectSize() const {
    const Rect r = CanvasRect();
    return {r.width, r.height};
}

Rect RectTransform::ScreenRect() const {
    const Rect r = CanvasRect();
    const Canvas* canvas = RootCanvas(*gameObject());
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    const float screenHeight = static_cast<float>(Screen::height());
    // The top edge, r.y + r.height, becomes the screen y because the axis flips.
    return {r.x * scale, screenHeight - (r.y + r.height) * scale, r.width * scale, r.height * scale};
}

}  // namespace engine
