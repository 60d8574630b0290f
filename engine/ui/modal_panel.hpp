// A panel that holds the keyboard while it is open: the arrows move only among its own
// selectables, the selection starts on its first button (so Return works at once), and
// Escape (or a remote's Back) runs its back action. The panel in front is in charge: of the
// open panels, the one on the canvas drawn last (highest sorting order), the newest among
// equals. When it closes, the selection goes back to where it was, if that can still be chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.hpp"

namespace engine {

class Selectable;

class ModalPanel final : public Behaviour {
    ENGINE_COMPONENT("ModalPanel")
public:
    Ref<GameObject> firstSelected;  // none: the first interactable selectable inside
    std::function<void()> onBack;   // none: Escape does nothing while this panel is open
    // A menu of the game's own play (its pause or result menu) leaves the game its keys and
    // controller; any other panel in front (a dialog, an advert) holds them (see GameInput).
    bool passesGameInput = false;

    // The open panel in charge (the one in front), if any.
    static ModalPanel* Top();
    // Whether the panel in front keeps the game's own play from the keys and the controller.
    static bool HoldsGameInput();
    bool Contains(const GameObject& object) const;
    // True once per frame in which Escape, or a controller's Back or B, went down: whoever
    // acts on it takes it, so a press that opens a panel does not also close it. A fight,
    // where B kicks, leaves B out.
    static bool TakeBackKey(bool controllerB = true);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void SelectFirst();
    Selectable* FirstInteractable();
    Ref<GameObject> previous_;
    // The selectables inside, in tree order, gathered again when the object tree changes (a
    // panel waiting for its buttons asks every frame, and a walk casts every component).
    std::vector<Selectable*> selectables_;
    std::uint64_t selectablesVersion_ = ~std::uint64_t{0};
};

}  // namespace engine
