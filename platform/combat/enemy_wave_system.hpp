// The level's fight: enemy waves spawned one after another, the end of the fight when the
// player is knocked out ("GameOver") or every wave is cleared ("LevelComplete").
#pragma once

#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "platform/combat/combat_settings.hpp"

namespace combat {

class EnemyPool;
class Fighter;

class EnemyWaveSystem final : public engine::Behaviour {
    ENGINE_COMPONENT("EnemyWaveSystem")
public:
    std::vector<EnemyWave> waves;
    float startDelay = 1.0f;
    float waveDelay = 1.5f;
    float spawnInterval = 0.7f;
    float menuDelay = 1.5f;

    static EnemyWaveSystem* Instance();
    // Raised once per fight when it ends: true when every wave was cleared.
    static engine::Event<bool>& onFightEnded();

    // The running wave, 0-based; -1 before the first.
    int CurrentWave() const { return wave_; }
    // Enemies of the running wave still standing or still to come.
    int EnemiesLeft() const;
    bool FightOver() const { return over_; }
    bool Won() const { return won_; }
    Fighter* Player() const;

    // End the fight at once, as clearing every wave or losing all health would, and show
    // its menu without the usual pause.
    void Win();
    void Lose();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    engine::Routine Run();
    engine::Routine AwaitResult();
    EnemyPool& Pool();
    void Spawn(const EnemyWave& wave, bool brute, int index);
    int AliveEnemies() const;
    void EndFight(bool won, float delay);
    void ShowResult();

    int wave_ = -1;
    int toSpawn_ = 0;
    bool over_ = false;
    bool won_ = false;
    float resultDelay_ = 0;
    engine::SubscriptionToken token_ = 0;
    engine::Ref<EnemyPool> pool_;
};

}  // namespace combat
