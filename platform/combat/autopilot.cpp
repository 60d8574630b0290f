#include "platform/combat/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/time.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/input_manager.hpp"

namespace combat {
namespace {
// A player needs a moment between two presses; so does the autopilot.
constexpr float kReaction = 0.1f;

struct AutopilotState {
    bool on = false;
};
}  // namespace

void Autopilot::SetEnabled(bool on) { engine::AppState<AutopilotState>().on = on; }
bool Autopilot::IsEnabled() { return engine::AppState<AutopilotState>().on; }

// Without this the last move would stay set after the autopilot is gone.
void Autopilot::OnDisable() { InputManager::SetAutopilotMove({}); }

void Autopilot::Update() {
    auto* self = gameObject()->GetComponent<Fighter>();
    const float dt = engine::Time::deltaTime();
    if (dt <= 0) return;
    if (!self || !self->IsAlive() || self->frozen) {
        InputManager::SetAutopilotMove({});
        return;
    }
    Fighter* target = self->NearestOpponent();
    if (!target) {
        InputManager::SetAutopilotMove({});
        return;
    }
    const auto at = self->FloorPosition();
    const auto there = target->FloorPosition();
    const float dx = there.x - at.x, dz = there.y - at.y;
    // The kick reaches further than an enemy strikes from: with it ready, strike from there.
    const bool kickReady = self->CooldownLeft(AttackKind::Kick) <= 0;
    const float reach = kickReady ? self->kick.range * 0.9f : self->punch.range * 0.85f;
    const bool lined = std::fabs(dz) <= 0.3f;
    const bool close = std::fabs(dx) <= reach && std::fabs(dx) >= 0.25f;
    const bool facing = (dx >= 0) == (self->facing() > 0);

    think_ = std::max(0.0f, think_ - dt);
    if (close && lined) {
        // Turn round with a tap towards the enemy, then strike.
        InputManager::SetAutopilotMove(facing ? engine::Vector2{} : engine::Vector2{dx > 0 ? 0.2f : -0.2f, 0});
        if (!facing || think_ > 0 || !self->CanAct()) return;
        const bool kick = kickReady && (kickNext_ || std::fabs(dx) > self->punch.range * 0.85f);
        if (kick || (self->CooldownLeft(AttackKind::Punch) <= 0 && std::fabs(dx) <= self->punch.range * 0.85f)) {
            InputManager::RaiseAction(kick ? INPUTACTION::KICK : INPUTACTION::PUNCH);
            kickNext_ = !kick;
            think_ = kReaction;
        }
        return;
    }
    // Walk to a striking spot beside the enemy, on its depth line.
    const float side = dx >= 0 ? -1.0f : 1.0f;
    const float goalX = there.x + side * reach * 0.8f;
    const float moveX = std::clamp((goalX - at.x) * 2.0f, -1.0f, 1.0f);
    const float moveZ = std::clamp(dz * 3.0f, -1.0f, 1.0f);
    InputManager::SetAutopilotMove({std::fabs(moveX) < 0.05f ? 0.0f : moveX, std::fabs(moveZ) < 0.05f ? 0.0f : moveZ});
}

}  // namespace combat
