// Graphics: the drawable user-interface components (images and text) with a colour, an
// optional material and a flag telling whether they take pointer raycasts.
#pragma once

#include <memory>

#include "engine/core/object.hpp"
#include "engine/ui/material.hpp"

namespace engine {

class Graphic : public Component {
public:
    Color color;
    bool raycastTarget = true;
    std::shared_ptr<Material> material;
};

}  // namespace engine
