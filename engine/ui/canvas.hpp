// Canvases: the roots of user-interface trees, their scaler and their raycaster.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/object.hpp"

namespace engine {

class Graphic;
class RectTransform;

class Canvas final : public Component {
    ENGINE_COMPONENT("Canvas")
public:
    int sortingOrder = 0;
    // Pixels per canvas unit (from the scaler, 1 without one).
    float scaleFactor() const;
    // The canvas's own size in canvas units: the screen divided by the scale factor.
    Vector2 size() const;
    // Every canvas of the loaded scenes that is active, back to front. The list is kept
    // between calls and is valid until the next one.
    static const std::vector<Canvas*>& ActiveCanvases();
};

class CanvasScaler final : public Component {
    ENGINE_COMPONENT("CanvasScaler")
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1280, 720};
    // 0 matches the width, 1 the height, in between blends logarithmically.
    float matchWidthOrHeight = 0;
    float scaleFactor = 1;  // for ConstantPixelSize
    float ScaleFactorFor(float screenWidth, float screenHeight) const;
};

class GraphicRaycaster final : public Component {
    ENGINE_COMPONENT("GraphicRaycaster")
public:
    // Graphics under the screen point that take raycasts, front-most first.
    std::vector<Graphic*> Raycast(Vector2 screenPoint) const;
    // The front-most graphic under the screen point that takes raycasts, if any.
    Graphic* RaycastFront(Vector2 screenPoint) const;
    // Every active graphic of the canvas in draw order (back to front).
    static void CollectGraphics(const GameObject& root, std::vector<Graphic*>& out);

private:
    struct Target {
        Graphic* graphic;
        const RectTransform* layout;
    };
    // The canvas's graphics with a layout, in draw order, gathered again when the object tree changes.
    const std::vector<Target>& Targets() const;
    mutable std::vector<Target> targets_;
    mutable std::vector<Graphic*> scratch_;
    mutable std::uint64_t targetsVersion_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace engine
