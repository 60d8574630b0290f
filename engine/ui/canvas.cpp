#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/screen.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

float CanvasScaler::ScaleFactorFor(float screenWidth, float screenHeight) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float logWidth = std::log2(screenWidth / referenceResolution.x);
    const float logHeight = std::log2(screenHeight / referenceResolution.y);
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

std::vector<Canvas*> Canvas::ActiveCanvases() {
    std::vector<Canvas*> canvases;
    auto* world = World::CurrentOrNull();
    if (!world) return canvases;
    // Only root canvases: nested ones draw with their parents.
    for (auto* root : world->Roots()) {
        if (!root->activeSelf() || root->IsDestroying()) continue;
        std::vector<GameObject*> stack{root};
        while (!stack.empty()) {
            GameObject* object = stack.back();
            stack.pop_back();
            if (auto* canvas = object->GetComponent<Canvas>()) {
                canvases.push_back(canvas);
                continue;
            }
            for (auto it = object->children().rbegin(); it != object->children().rend(); ++it)
                if ((*it)->activeSelf()) stack.push_back(*it);
        }
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

void GraphicRaycaster::CollectGraphics(const GameObject& root, std::vector<Graphic*>& out) {
    if (!root.activeSelf() || root.IsDestroying()) return;
    for (const auto& component : root.components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get())) out.push_back(graphic);
    for (auto* child : root.children()) CollectGraphics(*child, out);
}

std::vector<Graphic*> GraphicRaycaster::Raycast(Vector2 screenPoint) const {
    std::vector<Graphic*> graphics;
    CollectGraphics(*gameObject(), graphics);
    std::vector<Graphic*> hits;
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
        Graphic* graphic = *it;
        if (!graphic->raycastTarget) continue;
        const auto* layout = graphic->gameObject()->GetComponent<RectTransform>();
        if (layout && layout->ScreenRect().Contains(screenPoint)) hits.push_back(graphic);
    }
    return hits;
}

}  // namespace engine
