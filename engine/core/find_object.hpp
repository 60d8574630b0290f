// Finding a component by its type in the loaded scenes.
#pragma once

#include <span>

#include "engine/core/object.hpp"

namespace engine {

namespace detail {
// The root objects of the loaded scenes; none without a running application.
std::span<GameObject* const> LoadedRoots();
}  // namespace detail

// The first component of type T on an active object of the loaded scenes, roots in order,
// each depth-first; none when there is no such component.
template <class T>
T* FindObjectOfType() {
    for (auto* root : detail::LoadedRoots())
        if (auto* found = root->GetComponentInChildren<T>()) return found;
    return nullptr;
}

}  // namespace engine
