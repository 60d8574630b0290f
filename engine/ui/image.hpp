// An image: a sprite (or a plain colour when it has none), simple or filled.
#pragma once

#include <memory>

#include "engine/ui/graphic.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {

class Image final : public Graphic {
    ENGINE_COMPONENT("Image")
public:
    enum class Type { Simple, Filled };
    std::shared_ptr<const Sprite> sprite;
    Type type = Type::Simple;
    float fillAmount = 1;  // horizontal fill from the left, for Type::Filled
    bool preserveAspect = false;
    // Rounded corners of a plain-colour image, in canvas units (drawn only; raycasts
    // still see the whole rectangle).
    float cornerRadius = 0;
    // Sizes the object's rectangle to the sprite's pixel size.
    void SetNativeSize();
};

}  // namespace engine
