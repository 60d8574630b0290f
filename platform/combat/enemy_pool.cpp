/*
 * Keeps enemies for reuse instead of creating and destroying them in mid-fight. Reserve makes
 * inactive ones ahead of time, Take brings one on, PutAwayAfter sets when it leaves, and
 * LateUpdate switches it off and frees it for the next Take. Those on stage are listed in stage_
 * as indices into enemies_, and Update steps them in the order they came on.
 */
#include "platform/combat/enemy_pool.hpp"

#include <algorithm>

#include "engine/assets/resources.hpp"
#include "engine/core/time.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"

namespace combat {
namespace {
// Absorbs float rounding of the delay, as the engine's own delays do.
constexpr double kDelaySlack = 1e-6;
}  // namespace

// The steppedByPool flags mark the fighter and AI as driven by Update below. Components may be
// missing, so each use checks for null.
EnemyPool::Enemy& EnemyPool::Adopt(const std::string& templateName, engine::GameObject* object) {
    Enemy& enemy = enemies_.emplace_back();
    enemy.templateName = templateName;
    enemy.object.Reset(object);
    enemy.fighter = object->GetComponent<Fighter>();
    enemy.health = object->GetComponent<HealthSystem>();
    enemy.ai = object->GetComponent<EnemyAI>();
    if (enemy.fighter) enemy.fighter->steppedByPool = true;
    if (enemy.ai) enemy.ai->steppedByPool = true;
    return enemy;
}

bool EnemyPool::Alive(const Enemy& enemy) const {
    const auto* object = enemy.object.Get();
    return object && !object->IsDestroying();
}

void EnemyPool::Reserve(const std::string& templateName, int count) {
    for (int i = 0; i < count; ++i) {
        // Woken once here, so that bringing it on later only enables it.
        engine::GameObject* object = engine::Resources::Instantiate(templateName);
        if (!object) return;
        object->SetActive(false);
        Adopt(templateName, object);
    }
    // Room for all pooled enemies, so Take need not grow the list during a fight until it has to
    // create extra ones.
    stage_.reserve(enemies_.size());
}

engine::GameObject* EnemyPool::Take(std::string_view templateName) {
    // An index equal to the size means that none was found.
    std::size_t index = enemies_.size();
    for (std::size_t i = 0; i < enemies_.size() && index == enemies_.size(); ++i)
        if (!enemies_[i].onStage && enemies_[i].templateName == templateName && Alive(enemies_[i])) index = i;
    if (index == enemies_.size()) {
        engine::GameObject* object = engine::Resources::Instantiate(templateName);
        if (!object) return nullptr;
        Adopt(std::string(templateName), object);
    }
    // Looked up only now, because Adopt may have just added an entry.
    Enemy& enemy = enemies_[index];
    engine::GameObject* object = enemy.object.Get();
    // Only a reused enemy needs reviving. Its restart is finished in the next Update, so that
    // announcing its health and resetting its timers come before its first step.
    if (enemy.used) {
        if (enemy.health) enemy.health->Revive();
        if (enemy.fighter) enemy.fighter->Revive();
        enemy.restarting = true;
    }
    enemy.used = true;
    enemy.onStage = true;
    enemy.leaving = false;
    object->SetActive(true);
    stage_.push_back(index);
    return object;
}

// Calling it again for the same fighter replaces the time. False means the fighter is not on this
// pool's stage.
bool EnemyPool::PutAwayAfter(const Fighter& fighter, float delay) {
    for (const std::size_t index : stage_)
        if (enemies_[index].fighter == &fighter) {
            enemies_[index].leaving = true;
            enemies_[index].leaveAt = engine::Time::timeAsDouble() + delay;
            return true;
        }
    return false;
}

void EnemyPool::Update() {
    // What the engine does for new enemies: every start first, then each one's frame.
    for (const std::size_t index : stage_) {
        Enemy& enemy = enemies_[index];
        if (!enemy.restarting || !Alive(enemy)) continue;
        enemy.restarting = false;
        if (enemy.health) enemy.health->Announce();
        if (enemy.ai) enemy.ai->ResetTimers();
    }
    for (const std::size_t index : stage_) {
        const Enemy& enemy = enemies_[index];
        // Checked afresh for each enemy, since an earlier one's step may have changed it.
        if (!Alive(enemy) || !enemy.object.Get()->activeInHierarchy()) continue;
        if (enemy.fighter && enemy.fighter->enabled()) enemy.fighter->Step();
        if (enemy.ai && enemy.ai->enabled()) enemy.ai->Step();
    }
}

// After the stage has drawn this frame: a body put away leaves the picture when a destroyed
// one would.
void EnemyPool::LateUpdate() {
    const double now = engine::Time::timeAsDouble();
    std::erase_if(stage_, [&](std::size_t index) {
        Enemy& enemy = enemies_[index];
        if (!enemy.leaving || now + kDelaySlack < enemy.leaveAt) return false;
        // The flags are cleared even for a destroyed object; Take skips such an entry by its own
        // Alive check.
        enemy.leaving = false;
        enemy.onStage = false;
        if (Alive(enemy)) enemy.object.Get()->SetActive(false);
        return true;
    });
}

}  // namespace combat
