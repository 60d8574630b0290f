/*
 * Converts between screen pixels and canvas units, lists the active root canvases and finds the
 * graphics under a point. The canvas list and each raycaster's targets are rebuilt only when the
 * world's structure version differs from the stored one, so what the tree walks filter on is seen
 * as of that version. Sorting orders, raycast flags and rectangles are read afresh on every call.
 * Both lists run back to front, which is why hit tests walk them in reverse.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

float CanvasScaler::ScaleFactorFor(float screenWidth, float screenHeight) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    // A reference side of zero or less has no usable ratio or logarithm, so the scale falls back
    // to 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float logWidth = std::log2(screenWidth / referenceResolution.x);
    const float logHeight = std::log2(screenHeight / referenceResolution.y);
    // Blending logarithms makes doubling and halving cancel out. A 2560x360 screen against
    // 1280x720 gives logs 1 and -1; a match of 0.5 yields 0, so factor 1, where averaging the
    // ratios 2 and 0.5 would give 1.25.
    return std::exp2(logWidth + (logHeight - logWidth) * math::Clamp01(matchWidthOrHeight));
}

float Canvas::scaleFactor() const {
    if (auto* scaler = gameObject()->GetComponent<CanvasScaler>())
        return scaler->ScaleFactorFor(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    return 1;
}

Vector2 Canvas::size() const {
    const float scale = scaleFactor();
    return {static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
}

namespace {
struct CanvasList {
    std::uint64_t version = std::numeric_limits<std::uint64_t>::max();
    std::vector<Canvas*> canvases;
    std::vector<GameObject*> stack;
};
}  // namespace

const std::vector<Canvas*>& Canvas::ActiveCanvases() {
    auto& list = AppState<CanvasList>();
    auto* world = World::CurrentOrNull();
    if (!world) {
        list.canvases.clear();
        // Resetting the version makes the next world rebuild the list even if its version equals
        // the old world's; the cleared pointers belonged to a world that is no longer current.
        list.version = std::numeric_limits<std::uint64_t>::max();
        return list.canvases;
    }
    if (list.version != world->StructureVersion()) {
        list.version = world->StructureVersion();
        list.canvases.clear();
        // Only root canvases: nested ones draw with their parents.
        for (auto* root : world->Roots()) {
            if (!root->activeSelf() || root->IsDestroying()) continue;
            list.stack.assign(1, root);
            while (!list.stack.empty()) {
                GameObject* object = list.stack.back();
                list.stack.pop_back();
                if (auto* canvas = object->GetComponent<Canvas>()) {
                    list.canvases.push_back(canvas);
                    continue;
                }
                // Pushed in reverse so that the first child is popped first and canvases are
                // listed in tree order.
                for (auto it = object->children().rbegin(); it != object->children().rend(); ++it)
                    if ((*it)->activeSelf()) list.stack.push_back(*it);
            }
        }
    }
    // Sorting orders are plain fields: sorted on every call, stably and in place (a handful of canvases).
    auto& canvases = list.canvases;
    // An insertion sort: the strict comparison leaves equal orders as they stand, and an already
    // sorted list costs one pass. Orders 2, 0, 1 become 0, 2, 1 and then 0, 1, 2.
    for (std::size_t i = 1; i < canvases.size(); ++i)
        for (std::size_t j = i; j > 0 && canvases[j - 1]->sortingOrder > canvases[j]->sortingOrder; --j)
            std::swap(canvases[j - 1], canvases[j]);
    return canvases;
}

void GraphicRaycaster::CollectGraphics(const GameObject& root, std::vector<Graphic*>& out) {
    if (!root.activeSelf() || root.IsDestroying()) return;
    // An object's own graphics go in before its children's, so children count as in front of their
    // parent.
    for (const auto& component : root.components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get())) out.push_back(graphic);
    for (auto* child : root.children()) CollectGraphics(*child, out);
}

const std::vector<GraphicRaycaster::Target>& GraphicRaycaster::Targets() const {
    const std::uint64_t version = World::Current().StructureVersion();
    if (targetsVersion_ == version) return targets_;
    targetsVersion_ = version;
    scratch_.clear();
    CollectGraphics(*gameObject(), scratch_);
    targets_.clear();
    // A graphic without a RectTransform has no rectangle to test, so it can never be hit.
    for (Graphic* graphic : scratch_)
        if (const auto* layout = graphic->gameObject()->GetComponent<RectTransform>())
            targets_.push_back({graphic, layout});
    return targets_;
}

std::vector<Graphic*> GraphicRaycaster::Raycast(Vector2 screenPoint) const {
    std::vector<Graphic*> hits;
    const auto& targets = Targets();
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->graphic->raycastTarget && it->layout->ScreenRect().Contains(screenPoint)) hits.push_back(it->graphic);
    return hits;
}

// Applies the same test as Raycast but stops at the first hit and builds no list.
Graphic* GraphicRaycaster::RaycastFront(Vector2 screenPoint) const {
    const auto& targets = Targets();
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->graphic->raycastTarget && it->layout->ScreenRect().Contains(screenPoint)) return it->graphic;
    return nullptr;
}

}  // namespace engine
