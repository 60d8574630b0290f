// Enemies of a fight, kept for reuse: a beaten enemy is put away once its body has lain on
// the floor a while and comes back as the next of its kind, so a fight makes and frees no
// objects as its waves come and go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.hpp"

namespace combat {

class EnemyAI;
class Fighter;
class HealthSystem;

class EnemyPool final : public engine::Behaviour {
    ENGINE_COMPONENT("EnemyPool")
public:
    // Makes `count` more enemies from `templateName` ahead of need, put away.
    void Reserve(const std::string& templateName, int count);
    // An enemy from `templateName` on stage: one put away, brought back as new, or a new one.
    engine::GameObject* Take(std::string_view templateName);
    // Puts `fighter` away `delay` seconds of game time from now; false when the pool does
    // not hold it.
    bool PutAwayAfter(const Fighter& fighter, float delay);

protected:
    void Update() override;
    void LateUpdate() override;

private:
    struct Enemy {
        std::string templateName;
        engine::Ref<engine::GameObject> object;
        Fighter* fighter = nullptr;
        HealthSystem* health = nullptr;
        EnemyAI* ai = nullptr;
        bool onStage = false;
        bool used = false;        // has been on stage: its engine Start has run or is queued
        bool restarting = false;  // back on stage, to start again on the next frame
        bool leaving = false;
        double leaveAt = 0;
    };
    Enemy& Adopt(const std::string& templateName, engine::GameObject* object);
    bool Alive(const Enemy& enemy) const;

    std::vector<Enemy> enemies_;
    // Indices into enemies_ in the order they came on stage: the order they act in, as the
    // engine would update enemies made afresh.
    std::vector<std::size_t> stage_;
};

}  // namespace combat
