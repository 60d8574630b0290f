// What the screens keep of their objects are weak references: an object destroyed under a
// screen (by a scene switch or a script) reads as gone, and these helpers then do nothing.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "engine/core/object.hpp"

namespace engine {
class Text;
}  // namespace engine

void SetActive(const engine::Ref<engine::GameObject>& object, bool active);
void SetText(const engine::Ref<engine::Text>& label, std::string text);

// "active" or "inactive", or "(none)" for no object.
std::string ActiveState(const engine::GameObject* object);

// Inspector readers of a kept reference, read through the member's address so later
// assignments show; "(none)" once the target is gone. An object (or a component's object)
// reads "active" or "inactive", a label its text.
template <class T>
std::function<std::string()> InspectedState(const engine::Ref<T>* kept) {
    return [kept] {
        if constexpr (std::is_same_v<T, engine::GameObject>)
            return ActiveState(kept->Get());
        else
            return ActiveState(*kept ? (*kept)->gameObject() : nullptr);
    };
}
std::function<std::string()> InspectedText(const engine::Ref<engine::Text>* label);
