#include "game/key_hint.hpp"

#include "engine/core/gamepad.hpp"
#include "engine/core/object.hpp"

void KeyHint::Update() {
    auto* label = gameObject()->GetComponent<engine::Text>();
    if (!label) return;
    const char* wanted = engine::Gamepad::lastInputFromGamepad() ? kController : kKeys;
    if (label->text != wanted) label->text = wanted;
}
