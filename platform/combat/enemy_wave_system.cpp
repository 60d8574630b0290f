/*
 * Runs a fight as two coroutines: Run spawns the waves and waits for each to be beaten,
 * AwaitResult waits for the end and shows the menu after a delay. Knock-outs arrive through an
 * event: a fallen player ends the fight as lost, a fallen enemy is cleared away after its linger,
 * by the pool or by destroying it. The last cleared wave, the player's fall, Win and Lose all end
 * in EndFight, where over_ lets the first one through and turns the later ones away.
 */
#include "platform/combat/enemy_wave_system.hpp"

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "platform/combat/enemy_pool.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/global_audio_player.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/input_manager.hpp"
#include "platform/combat/stage_view.hpp"
#include "platform/combat/ui_manager.hpp"

namespace combat {
namespace {
struct WaveSystemState {
    // Both live in the app state, not in the component, so onFightEnded can be subscribed to while
    // no EnemyWaveSystem exists.
    engine::Ref<EnemyWaveSystem> instance;
    engine::Event<bool> fightEnded;
};
WaveSystemState& State() { return engine::AppState<WaveSystemState>(); }
// How long a knocked-out enemy lies on the floor before it is cleared away.
constexpr float kBodyLinger = 1.6f;
constexpr const char* kThug = "Enemy_Thug";
constexpr const char* kBrute = "Enemy_Brute";

// The most enemies of one kind on stage at once: a wave's, beside the bodies of the wave before
// (they lie longer than the pause between waves).
int PeakOnStage(const std::vector<EnemyWave>& waves, bool brutes) {
    int peak = 0, before = 0;
    for (const auto& wave : waves) {
        const int count = brutes ? wave.brutes : wave.thugs;
        // With 2, 3 and 1 thugs in three waves the sums are 2, 3+2 and 1+3, so the peak is 5.
        peak = std::max(peak, count + before);
        before = count;
    }
    return peak;
}
}  // namespace

EnemyWaveSystem* EnemyWaveSystem::Instance() {
    auto& published = State().instance;
    if (!published) published.Reset(engine::FindObjectOfType<EnemyWaveSystem>());
    return published.Get();
}

engine::Event<bool>& EnemyWaveSystem::onFightEnded() { return State().fightEnded; }

void EnemyWaveSystem::OnEnable() {
    token_ = Fighter::onKnockedOut().Subscribe([this](Fighter& fighter) {
        if (fighter.team == Team::Player) {
            EndFight(false, menuDelay);
            return;
        }
        if (pool_ && pool_->PutAwayAfter(fighter, kBodyLinger)) return;
        // A Ref, not a raw pointer: the object may be destroyed during the linger, and the check
        // in the callback then skips it.
        engine::Ref<engine::GameObject> body(fighter.gameObject());
        Invoke(
            [body] {
                if (body) engine::GameObject::Destroy(body.Get());
            },
            kBodyLinger);
    });
}

void EnemyWaveSystem::OnDisable() {
    if (token_) Fighter::onKnockedOut().Unsubscribe(token_);
    token_ = 0;
}

void EnemyWaveSystem::Start() {
    StartRoutine(Run());
    StartRoutine(AwaitResult());
}

Fighter* EnemyWaveSystem::Player() const {
    for (auto* fighter : Fighter::All())
        if (fighter->team == Team::Player) return fighter;
    return nullptr;
}

int EnemyWaveSystem::AliveEnemies() const {
    int alive = 0;
    for (auto* fighter : Fighter::All())
        if (fighter->team == Team::Enemy && fighter->IsAlive()) ++alive;
    return alive;
}

// In a wave of 4 with two spawned and one of them beaten, this is 1 standing plus 2 to come, 3.
int EnemyWaveSystem::EnemiesLeft() const { return wave_ < 0 ? 0 : AliveEnemies() + toSpawn_; }

engine::Routine EnemyWaveSystem::Run() {
    // over_ ends the wait too; otherwise a lost fight would keep Run waiting on enemies that are
    // still standing.
    const engine::WaitUntil waveCleared{[this] { return over_ || AliveEnemies() == 0; }};
    co_yield engine::WaitForSeconds{startDelay};
    for (std::size_t w = 0; w < waves.size() && !over_; ++w) {
        wave_ = static_cast<int>(w);
        // A copy, so changing the public list during a pause does not alter the wave under way.
        const EnemyWave wave = waves[w];
        toSpawn_ = wave.Count();
        GlobalAudioPlayer::PlaySFX("WaveStart");
        for (int i = 0; i < wave.Count() && !over_; ++i) {
            // Brutes come last, once the thugs of the wave are in.
            Spawn(wave, i >= wave.thugs, i);
            --toSpawn_;
            // No pause follows the last spawn. After the others the loop reads over_ again, so a
            // fight that ended meanwhile gets no further enemy.
            if (i + 1 < wave.Count()) co_yield engine::WaitForSeconds{spawnInterval};
        }
        co_yield waveCleared;
        if (over_) co_return;
        if (w + 1 < waves.size()) co_yield engine::WaitForSeconds{waveDelay};
    }
    // An empty wave list gets here too: the fight is won as soon as startDelay has passed.
    if (!over_) EndFight(true, menuDelay);
}

// Waits from the start, after Run in each frame's turn: the fight's end then starts nothing new.
engine::Routine EnemyWaveSystem::AwaitResult() {
    const engine::WaitUntil ended{[this] { return over_; }};
    co_yield ended;
    // Without a delay EndFight has already shown the menu itself.
    if (resultDelay_ <= 0) co_return;
    co_yield engine::WaitForSeconds{resultDelay_};
    ShowResult();
}

// Made with the first enemy, where the engine would list that enemy, so that the pool's
// enemies act in the same turn as enemies made afresh.
EnemyPool& EnemyWaveSystem::Pool() {
    if (!pool_) {
        pool_.Reset(engine::GameObject::Create("EnemyPool")->AddComponent<EnemyPool>());
        pool_->Reserve(kThug, PeakOnStage(waves, false));
        pool_->Reserve(kBrute, PeakOnStage(waves, true));
        if (auto* view = engine::FindObjectOfType<StageView>()) {
            view->Prepare(kThug);
            view->Prepare(kBrute);
        }
    }
    return *pool_.Get();
}

void EnemyWaveSystem::Spawn(const EnemyWave& wave, bool brute, int index) {
    engine::GameObject* enemy = Pool().Take(brute ? kBrute : kThug);
    if (!enemy) return;
    auto* fighter = enemy->GetComponent<Fighter>();
    auto* health = enemy->GetComponent<HealthSystem>();
    const auto& settings = CombatSettings::Get();
    if (health) {
        // Set on every spawn, so that a reused enemy does not keep the figures of an earlier wave.
        health->maxHealth = wave.health * (brute ? settings.bruteHealthFactor : 1.0f);
        health->currentHealth = health->maxHealth;
    }
    if (fighter) {
        const float factor = brute ? settings.bruteDamageFactor : 1.0f;
        fighter->punch.damage = wave.damage * factor;
        // Wave damage 10 with a brute factor of 1.5 gives a punch of 15 and a kick of 22.5.
        fighter->kick.damage = wave.damage * factor * 1.5f;
        // Alternate the sides, so the player is pressed from both.
        const float side = index % 2 == 0 ? 1.0f : -1.0f;
        const float z = engine::Random::Range(Arena::kMinZ + 0.3f, Arena::kMaxZ - 0.3f);
        // Placed before turning, because FaceTowards compares the target with the current
        // position: index 0 stands at x 11.5 and faces left.
        fighter->SetFloorPosition({side * Arena::kSpawnX, z});
        fighter->FaceTowards(0);
    }
}

void EnemyWaveSystem::EndFight(bool won, float delay) {
    if (over_) return;
    // Set before anything is raised, so a handler that ends the fight again returns at once.
    over_ = true;
    won_ = won;
    for (auto* fighter : Fighter::All()) fighter->frozen = true;
    InputManager::SetAutopilotMove({});
    GlobalAudioPlayer::PlaySFX(won ? "Victory" : "Defeat");
    onFightEnded().Raise(won);
    resultDelay_ = delay;
    if (delay <= 0) ShowResult();
}

void EnemyWaveSystem::ShowResult() {
    auto* manager = UIManager::Instance();
    if (!manager) {
        engine::Debug::LogError("EnemyWaveSystem: the level has no interface manager to show its result");
        return;
    }
    manager->ShowMenu(won_ ? "LevelComplete" : "GameOver");
}

void EnemyWaveSystem::Win() {
    if (over_) return;
    // Everything still to come counts as beaten, and everyone standing goes down.
    toSpawn_ = 0;
    wave_ = static_cast<int>(waves.size()) - 1;
    EndFight(true, 0);
    // Walks a copy: each SetHealth(0) runs knock-out handlers, which could change the live list
    // under the loop.
    for (auto* fighter : std::vector<Fighter*>(Fighter::All()))
        if (fighter->team == Team::Enemy && fighter->health()) fighter->health()->SetHealth(0);
}

void EnemyWaveSystem::Lose() {
    if (over_) return;
    // Must come before the health is emptied: the player's knock-out would otherwise end the fight
    // first, with the usual menuDelay.
    EndFight(false, 0);
    if (auto* player = Player(); player && player->health()) player->health()->SetHealth(0);
}

}  // namespace combat
