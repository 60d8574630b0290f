// A label component that shows the application's version in the text label on its object.
#pragma once

#include "engine/core/behaviour.hpp"

namespace engine {
class Text;
}

namespace Tarvo::Core {

class AppVersion final : public engine::Behaviour {
    ENGINE_COMPONENT("AppVersion")
protected:
    void Awake() override;
};

// The label a version display on `object` writes to; none when the object has no label.
engine::Text* VersionLabel(engine::GameObject& object);

}  // namespace Tarvo::Core
