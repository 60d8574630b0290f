// Focus handling for TV remotes and game controllers.
#pragma once

#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/object.hpp"

namespace engine {
class GraphicRaycaster;
}

namespace Tarvo::Core::Utils {

class MiscMethods {
public:
    // On TV devices: selects `go` when it is active, else keeps the current selection when
    // that is active, else selects the first selectable found on screen. Returns whether
    // something is selected; false on other devices, where nothing changes.
    static bool SelectActiveButton(engine::GameObject* go = nullptr);
    static bool IsCurrentSelectedObject(const engine::GameObject* go);
    // A visible selectable control, found by probing a 20x20 grid of screen points in
    // columns from the bottom-left corner; none when no point hits one.
    static engine::GameObject* GetActiveSelectable();

private:
    static engine::GameObject* RaycastFromPoint(const std::vector<engine::GraphicRaycaster*>& raycasters,
                                                engine::Vector2 point);
    static bool IsValidButton(const engine::GameObject* hit);
    static const std::vector<engine::Vector2>& GetCastingPoints();
};

}  // namespace Tarvo::Core::Utils
