#include "engine/ui/event_system.hpp"

#include <cmath>
#include <limits>

#include "engine/core/gamepad.hpp"
#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {
namespace {

Ref<EventSystem> currentSystem;

Selectable* SelectableOf(GameObject* object) {
    // Climbs to the nearest ancestor with a selectable, so a hit on a label inside a button counts
    // as the button.
    for (; object; object = object->parent())
        if (auto* selectable = object->GetComponent<Selectable>()) return selectable;
    return nullptr;
}

void CollectSelectables(const GameObject& object, std::vector<Selectable*>& out) {
    // An inactive or dying object cuts off its whole subtree.
    if (!object.activeSelf() || object.IsDestroying()) return;
    if (auto* selectable = object.GetComponent<Selectable>()) out.push_back(selectable);
    for (auto* child : object.children()) CollectSelectables(*child, out);
}

void Click(Selectable* selectable) {
    // Selectables other than buttons can be selected and pressed, but a click does nothing to
    // them.
    if (auto* button = dynamic_cast<Button*>(selectable)) button->Press();
}

}  // namespace

EventSystem* EventSystem::current() { return currentSystem.Get(); }

void EventSystem::Awake() {
    // The first system to wake keeps the role; later ones leave it alone, and their Update returns
    // at once.
    if (!currentSystem) currentSystem.Reset(this);
}

void EventSystem::OnDestroy() {
    // A system that does not hold the role must not clear it for the one that does.
    if (currentSystem.Get() == this) currentSystem.Reset();
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
    selected_.Reset(object);
    if (object) hadSelection_ = true;
}

Selectable* EventSystem::SelectionFallback() const {
    for (const auto& preferred : preferredSelection) {
        auto* object = preferred.Get();
        auto* selectable = object ? object->GetComponent<Selectable>() : nullptr;
        if (selectable && selectable->IsInteractable() && !object->IsDestroying()) return selectable;
    }
    return Navigate(nullptr, 0, 0);
}

Selectable* EventSystem::SelectableAt(Vector2 screenPoint) {
    auto* selectable = SelectableFrontAt(screenPoint);
    // A disabled selectable in front gives null; the search does not go on to what lies behind it.
    return selectable && selectable->IsInteractable() ? selectable : nullptr;
}

Selectable* EventSystem::SelectableFrontAt(Vector2 screenPoint) {
    const auto& canvases = Canvas::ActiveCanvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        auto* raycaster = (*it)->gameObject()->GetComponent<GraphicRaycaster>();
        // A canvas without a raycaster lets the pointer through to the canvases behind it.
        if (!raycaster) continue;
        // The front-most graphic decides: a non-selectable panel in front blocks the click.
        if (auto* graphic = raycaster->RaycastFront(screenPoint)) return SelectableOf(graphic->gameObject());
    }
    return nullptr;
}

Selectable* EventSystem::Navigate(const Selectable* from, int dx, int dy) {
    std::vector<Selectable*> all;
    // An open modal panel keeps the arrows among its own buttons.
    if (const auto* modal = ModalPanel::Top())
        CollectSelectables(*modal->gameObject(), all);
    else
        for (auto* canvas : Canvas::ActiveCanvases()) CollectSelectables(*canvas->gameObject(), all);
    const auto* fromLayout = from ? from->gameObject()->GetComponent<RectTransform>() : nullptr;
    // With no starting rectangle the direction is ignored and the first interactable selectable in
    // the list is taken.
    if (!fromLayout) {
        for (auto* candidate : all)
            if (candidate->IsInteractable()) return candidate;
        return nullptr;
    }
    const Vector2 origin = fromLayout->ScreenRect().Center();
    Selectable* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (auto* candidate : all) {
        if (candidate == from || !candidate->IsInteractable()) continue;
        const auto* layout = candidate->gameObject()->GetComponent<RectTransform>();
        if (!layout) continue;
        const Vector2 delta = layout->ScreenRect().Center() - origin;
        // The dot product measures how far the candidate lies in the arrow's direction; zero or
        // less means beside or behind, which rules it out. The cross product below measures the
        // sideways offset.
        const float along = delta.x * static_cast<float>(dx) + delta.y * static_cast<float>(dy);
        if (along <= 0) continue;
        const float across = std::fabs(delta.x * static_cast<float>(dy) - delta.y * static_cast<float>(dx));
        // For a right arrow, a candidate offset by (100, 60) scores 100 + 120 = 220, while one at
        // (180, 10) scores 180 + 20 = 200 and wins although it is farther away. On equal scores
        // the earlier one in the list stays.
        const float score = along + 2 * across;  // prefer what lies straight ahead
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

void EventSystem::Update() {
    if (currentSystem.Get() != this) return;
    Selectable* under = nullptr;
    if (Input::mousePresent()) {
        // The answer changes only with the pointer, its buttons, the object tree or the screen.
        const HitKey key{Input::mousePosition(), World::Current().StructureVersion(), Screen::width(),
                         Screen::height()};
        if (!(key == hitKey_) || Input::GetMouseButtonDown(0) || Input::GetMouseButtonUp(0)) {
            hitKey_ = key;
            hit_ = SelectableFrontAt(key.pointer);
        }
        under = hit_ && hit_->IsInteractable() ? hit_ : nullptr;
    }
    if (hovered_.Get() != under) {
        if (auto* previous = hovered_.Get()) previous->hovered = false;
        hovered_.Reset(under);
    }
    if (under) under->hovered = true;
    if (Input::GetMouseButtonDown(0) && under) {
        under->pressed = true;
        pressed_.Reset(under);
        SetSelectedGameObject(under->gameObject());
    }
    if (Input::GetMouseButtonUp(0)) {
        if (auto* down = pressed_.Get()) {
            down->pressed = false;
            if (down == under) Click(down);  // a click lands where it started
        }
        pressed_.Reset();
    }

    GameObject* selectedObject = selected_.Get();
    const std::uint64_t structure = World::Current().StructureVersion();
    if (selectedObject != selectableOf_ || structure != selectableStructure_) {
        selectableOf_ = selectedObject;
        selectableStructure_ = structure;
        selectedSelectable_ = selectedObject ? selectedObject->GetComponent<Selectable>() : nullptr;
    }
    const ModalPanel* modal = ModalPanel::Top();
    // A button that went (hidden, destroyed, or nothing given back by a closing panel) takes the
    // keyboard's place with it: on a screen it moves to a button that is there. One merely
    // switched off keeps it. A panel keeps its own selection.
    bool moved = false;
    if (!modal && hadSelection_ && (!selectedObject || !selectedObject->activeInHierarchy() ||
                                    selectedObject->IsDestroying())) {
        if (auto* fallback = SelectionFallback()) {
            SetSelectedGameObject(fallback->gameObject());
            selectedSelectable_ = fallback;
            selectableOf_ = fallback->gameObject();
            moved = true;
        }
    }
    Selectable* selected = selectedSelectable_;
    if (selected && !selected->IsInteractable()) selected = nullptr;
    if (selected && modal && !modal->Contains(*selected->gameObject())) selected = nullptr;
    // A controller's d-pad or stick moves as the arrows do.
    const bool right = Input::GetKeyDown(KeyCode::RightArrow) || Gamepad::GetDirectionDown(GamepadDirection::Right);
    const bool left = Input::GetKeyDown(KeyCode::LeftArrow) || Gamepad::GetDirectionDown(GamepadDirection::Left);
    const bool down = Input::GetKeyDown(KeyCode::DownArrow) || Gamepad::GetDirectionDown(GamepadDirection::Down);
    const bool up = Input::GetKeyDown(KeyCode::UpArrow) || Gamepad::GetDirectionDown(GamepadDirection::Up);
    const int dx = right ? 1 : left ? -1 : 0;
    const int dy = down ? 1 : up ? -1 : 0;
    // A screen's own arrow handling stays out of an open panel's way.
    if ((dx || dy) && (ModalPanel::Top() || !(onNavigate && onNavigate(dx, dy)))) {
        if (auto* next = Navigate(selected, dx, dy)) SetSelectedGameObject(next->gameObject());
    }
    // Return was meant for the button that went, not for the one that took its place.
    const bool confirm = Input::GetKeyDown(KeyCode::Return) || Gamepad::GetButtonDown(GamepadButton::A);
    if (selected && !moved && confirm) Click(selected);
}

}  // namespace engine
