// The event system: the selected object, pointer clicks routed through the raycasters to
// the front-most selectable, and arrow keys plus Return driving the selection, so a TV
// remote or a controller reaches every button.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.hpp"

namespace engine {

class Selectable;

class EventSystem final : public Behaviour {
    ENGINE_COMPONENT("EventSystem")
public:
    static EventSystem* current();
    GameObject* currentSelectedGameObject() const { return selected_.Get(); }
    void SetSelectedGameObject(GameObject* object);
    // A screen may take an arrow key before it moves the selection: true when it did.
    std::function<bool(int dx, int dy)> onNavigate;
    // Where the selection goes when the object it was on has gone (hidden, destroyed, or a
    // closing panel had nothing to give back) and no panel is open: the first of these that
    // can be chosen, else the first selectable on screen that can. A button merely switched
    // off keeps the selection.
    std::vector<Ref<GameObject>> preferredSelection;

    // The selectable that would take a click at this screen point, front-most first.
    static Selectable* SelectableAt(Vector2 screenPoint);
    // The nearest active interactable selectable from `from` in direction (dx, dy) on screen.
    static Selectable* Navigate(const Selectable* from, int dx, int dy);

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    // The front-most selectable under a point, interactable or not (a graphic in front blocks).
    static Selectable* SelectableFrontAt(Vector2 screenPoint);
    // The first choosable of `preferredSelection`, else of the screen.
    Selectable* SelectionFallback() const;

    struct HitKey {
        Vector2 pointer{-1, -1};
        std::uint64_t structure = 0;
        int screenWidth = 0, screenHeight = 0;
        bool operator==(const HitKey&) const = default;
    };
    HitKey hitKey_;
    Selectable* hit_ = nullptr;  // valid while the object tree is unchanged (the key holds its version)
    Ref<GameObject> selected_;
    bool hadSelection_ = false;  // once something was selected, a lost selection finds a new place
    // The selected object's selectable, looked up again only when the object or the tree changes.
    Selectable* selectedSelectable_ = nullptr;
    const GameObject* selectableOf_ = nullptr;
    std::uint64_t selectableStructure_ = 0;
    Ref<Selectable> hovered_;
    Ref<Selectable> pressed_;
};

}  // namespace engine
