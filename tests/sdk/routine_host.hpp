// Runs routines on an object of their own, as the SDK manager hosts them in the game.
#pragma once

#include <utility>

#include "engine/core/behaviour.hpp"
#include "engine/core/routine.hpp"

namespace sdk_test {

class RoutineHost final : public engine::Behaviour {
    ENGINE_COMPONENT("RoutineHost")
};

inline engine::RoutineHandle RunOnHost(engine::Routine routine) {
    auto* host = engine::GameObject::Create("RoutineHost")->AddComponent<RoutineHost>();
    return host->StartRoutine(std::move(routine));
}

}  // namespace sdk_test
