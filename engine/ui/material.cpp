/*
 * Looks up floats and colours in two separate maps, giving 0 or a default Color for an absent
 * name; HasProperty tells a stored zero from a missing one.
 */
#include "engine/ui/material.hpp"

namespace engine {

float Material::GetFloat(std::string_view name) const {
    const auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Material::HasProperty(std::string_view name) const {
    return floats_.find(name) != floats_.end() || colors_.find(name) != colors_.end();
}

Color Material::GetColor(std::string_view name) const {
    const auto it = colors_.find(name);
    return it == colors_.end() ? Color{} : it->second;
}

}  // namespace engine
