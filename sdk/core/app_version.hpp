// A label component that shows the application's version in the text label on its object.
#pragma once

#include "engine/core/behaviour.hpp"

namespace Tarvo::Core {

class AppVersion final : public engine::Behaviour {
    ENGINE_COMPONENT("AppVersion")
protected:
    void Awake() override;
};

}  // namespace Tarvo::Core
