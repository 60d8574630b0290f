// A label component that shows the remote content's build version ("#" and its first
// 8 characters) in the text label on its object.
#pragma once

#include "engine/core/behaviour.hpp"

namespace Tarvo::Core {

class RemoteContentBuildVersion final : public engine::Behaviour {
    ENGINE_COMPONENT("RemoteContentBuildVersion")
protected:
    void Awake() override;
};

}  // namespace Tarvo::Core
