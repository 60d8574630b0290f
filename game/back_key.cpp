#include "game/back_key.hpp"

#include "engine/ui/modal_panel.hpp"

void BackKey::Update() {
    if (action && !engine::ModalPanel::Top() && engine::ModalPanel::TakeBackKey(controllerB)) action();
}
