#include "engine/ui/modal_panel.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/gamepad.hpp"
#include "engine/core/input.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {
namespace {

struct ModalState {
    std::vector<Ref<ModalPanel>> open;  // oldest first
    std::int64_t backTakenFrame = -1;
};
ModalState& State() { return AppState<ModalState>(); }

// Each object's first selectable, the object before its children, inactive ones included.
void CollectSelectables(const GameObject& object, std::vector<Selectable*>& out) {
    if (auto* selectable = object.GetComponent<Selectable>()) out.push_back(selectable);
    for (auto* child : object.children()) CollectSelectables(*child, out);
}

bool IsChoosable(GameObject* object) {
    auto* selectable = object ? object->GetComponent<Selectable>() : nullptr;
    return selectable && selectable->IsInteractable();
}

// The sorting order of the root canvas the object is drawn on (0 on none).
int DrawOrder(const GameObject& object) {
    const Canvas* root = nullptr;
    for (const GameObject* at = &object; at; at = at->parent())
        if (auto* canvas = at->GetComponent<Canvas>()) root = canvas;
    return root ? root->sortingOrder : 0;
}

}  // namespace

ModalPanel* ModalPanel::Top() {
    // The panel the player sees in front: on the canvas drawn last, the newest among equals.
    // A panel opened under one in front (a game's panel beneath an advert) waits its turn.
    auto& open = State().open;
    ModalPanel* front = nullptr;
    int frontOrder = 0;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        auto* panel = it->Get();
        if (!panel || !panel->isActiveAndEnabled()) continue;
        const int order = DrawOrder(*panel->gameObject());
        if (!front || order > frontOrder) {
            front = panel;
            frontOrder = order;
        }
    }
    return front;
}

bool ModalPanel::HoldsGameInput() {
    const auto* front = Top();
    return front && !front->passesGameInput;
}

bool ModalPanel::Contains(const GameObject& object) const {
    // The walk starts at the object itself, so a panel contains its own object.
    for (const GameObject* at = &object; at; at = at->parent())
        if (at == gameObject()) return true;
    return false;
}

bool ModalPanel::TakeBackKey(bool controllerB) {
    auto& state = State();
    const bool pressed = Input::GetKeyDown(KeyCode::Escape) || Gamepad::GetButtonDown(GamepadButton::Back) ||
                         (controllerB && Gamepad::GetButtonDown(GamepadButton::B));
    if (!pressed || state.backTakenFrame == Time::frameCount()) return false;
    state.backTakenFrame = Time::frameCount();
    return true;
}

void ModalPanel::OnEnable() {
    auto& open = State().open;
    std::erase_if(open, [this](const Ref<ModalPanel>& panel) { return !panel || panel.Get() == this; });
    open.emplace_back(this);
    auto* events = EventSystem::current();
    previous_.Reset(events ? events->currentSelectedGameObject() : nullptr);
    if (Top() == this) SelectFirst();
}

void ModalPanel::OnDisable() {
    auto& open = State().open;
    // Asked before the erase, since a panel no longer in the list cannot be the top one.
    const bool wasTop = Top() == this;
    std::erase_if(open, [this](const Ref<ModalPanel>& panel) { return !panel || panel.Get() == this; });
    auto* events = EventSystem::current();
    // A panel that closes while another is in charge leaves the selection alone.
    if (!wasTop || !events) return;
    GameObject* back = previous_.Get();
    // With another panel now in charge, the remembered object counts only if it lies inside that
    // panel; otherwise that panel selects its own first one below.
    if (auto* below = Top(); below && (!back || !below->Contains(*back))) back = nullptr;
    // A remembered object that can no longer be chosen clears the selection; if it lies inside the
    // panel below, that panel's Update then picks another.
    events->SetSelectedGameObject(IsChoosable(back) ? back : nullptr);
    if (auto* below = Top(); below && !back) below->SelectFirst();
}

void ModalPanel::SelectFirst() {
    auto* events = EventSystem::current();
    if (!events) return;
    GameObject* first = IsChoosable(firstSelected.Get()) ? firstSelected.Get() : nullptr;
    if (!first)
        if (auto* found = FirstInteractable()) first = found->gameObject();
    // When nothing inside can be chosen yet, the selection stays as it was and Update tries again
    // on the next frame.
    if (first) events->SetSelectedGameObject(first);
}

Selectable* ModalPanel::FirstInteractable() {
    if (const auto version = World::Current().StructureVersion(); version != selectablesVersion_) {
        selectables_.clear();
        CollectSelectables(*gameObject(), selectables_);
        selectablesVersion_ = version;
    }
    for (auto* selectable : selectables_) {
        // The cached list includes inactive objects, so activity and interactability are tested on
        // each call.
        const GameObject& object = *selectable->gameObject();
        if (object.activeInHierarchy() && !object.IsDestroying() && selectable->IsInteractable()) return selectable;
    }
    return nullptr;
}

void ModalPanel::Update() {
    if (Top() != this) return;
    // Buttons inside may become choosable after the panel opened; the selection never
    // rests outside it.
    auto* events = EventSystem::current();
    GameObject* selected = events ? events->currentSelectedGameObject() : nullptr;
    if (events && (!selected || !Contains(*selected) || !IsChoosable(selected))) SelectFirst();
    // onBack is tested first, so a panel without a back action does not use up the key press.
    if (onBack && TakeBackKey()) onBack();
}

}  // namespace engine
