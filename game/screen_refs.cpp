/*
 * Lets screens update or describe objects without testing each reference themselves.
 */
#include "game/screen_refs.hpp"

#include "engine/ui/text.hpp"

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

void SetText(const engine::Ref<engine::Text>& label, std::string text) {
    if (label) label->text = std::move(text);
}

// Reports the object's own flag, so one under a hidden parent can still read "active".
std::string ActiveState(const engine::GameObject* object) {
    if (!object) return "(none)";
    return object->activeSelf() ? "active" : "inactive";
}

std::function<std::string()> InspectedText(const engine::Ref<engine::Text>* label) {
    return [label] { return *label ? (*label)->text : std::string("(none)"); };
}
