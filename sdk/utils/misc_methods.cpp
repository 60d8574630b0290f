/*
 * Gives the event system something to select on TV devices. A usable candidate is sought in order:
 * the given object, the current selection, then a search of the screen. That search casts a fixed
 * grid of points through the raycasters of the active canvases and stops at the first graphic
 * whose object carries a selectable component. The grid is kept in application state, so later
 * searches reuse it.
 */
#include "sdk/utils/misc_methods.hpp"

#include <algorithm>
#include <optional>

#include "engine/core/app_state.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Utils {
namespace {

struct CastingPointsState {
    std::optional<std::vector<engine::Vector2>> points;
};

// Accepts null, and rejects an object already being destroyed even if it still reports itself
// active.
bool ActiveInHierarchy(const engine::GameObject* object) {
    return object && object->activeInHierarchy() && !object->IsDestroying();
}

}  // namespace

bool MiscMethods::SelectActiveButton(engine::GameObject* go) {
    if (!TarvoManager::IsTV()) return false;
    auto* events = engine::EventSystem::current();
    engine::GameObject* target = go;
    // Each fallback runs only if the candidate before it is missing or inactive, so an active go
    // replaces the current selection.
    if (!ActiveInHierarchy(target)) target = events ? events->currentSelectedGameObject() : nullptr;
    if (!ActiveInHierarchy(target)) target = GetActiveSelectable();
    // Without an event system there is nothing to hold a selection.
    if (!target || !events) return false;
    events->SetSelectedGameObject(target);
    return true;
}

bool MiscMethods::IsCurrentSelectedObject(const engine::GameObject* go) {
    auto* events = engine::EventSystem::current();
    return events && go && events->currentSelectedGameObject() == go;
}

engine::GameObject* MiscMethods::GetActiveSelectable() {
    // Gathered once per search and reused for all points; canvases without a raycaster are left
    // out.
    std::vector<engine::GraphicRaycaster*> raycasters;
    for (auto* canvas : engine::Canvas::ActiveCanvases())
        if (auto* raycaster = canvas->gameObject()->GetComponent<engine::GraphicRaycaster>())
            raycasters.push_back(raycaster);
    // Points form the outer loop, so grid position decides before canvas order does.
    for (const auto point : GetCastingPoints())
        if (auto* hit = RaycastFromPoint(raycasters, point)) return hit;
    return nullptr;
}

engine::GameObject* MiscMethods::RaycastFromPoint(const std::vector<engine::GraphicRaycaster*>& raycasters,
                                                  engine::Vector2 point) {
    // A graphic without a selectable does not end the search: the next graphic at the same point
    // is tried, then the next raycaster.
    for (auto* raycaster : raycasters)
        for (auto* graphic : raycaster->Raycast(point))
            if (IsValidButton(graphic->gameObject())) return graphic->gameObject();
    return nullptr;
}

bool MiscMethods::IsValidButton(const engine::GameObject* hit) {
    return hit && hit->GetComponent<engine::Selectable>() != nullptr;
}

const std::vector<engine::Vector2>& MiscMethods::GetCastingPoints() {
    // Built once per application from the screen of the first call, like a camera's
    // viewport grid.
    auto& castingPoints = engine::AppState<CastingPointsState>().points;
    // An empty optional means the grid has not been built yet.
    if (!castingPoints) {
        castingPoints.emplace();
        castingPoints->reserve(400);
        const auto width = static_cast<float>(engine::Screen::width());
        const auto height = static_cast<float>(engine::Screen::height());
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                // Viewport y grows upwards, screen y downwards; keep the bottom row on screen.
                const float y = std::min(height * (1.0f - static_cast<float>(j) * 0.05f), height - 0.5f);
                // On a 1920x1080 screen, i = 0 and j = 0 give (0, 1079.5), the height of 1080
                // being pulled in by half a pixel, and i = 1 and j = 1 give (96, 1026). The last
                // point, (1824, 54), lies one step short of the right and top edges.
                castingPoints->push_back({width * static_cast<float>(i) * 0.05f, y});
            }
    }
    return *castingPoints;
}

}  // namespace Tarvo::Core::Utils
