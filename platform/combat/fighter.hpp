// Fighters on the floor plane: movement, punches and kicks with range and cooldown, hits
// and knock-downs; the player's controller and the enemies' AI that drive them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"
#include "platform/combat/input_manager.hpp"

namespace combat {

class HealthSystem;

// The floor: x runs along the street, z into the depth (0 at the front).
struct Arena {
    static constexpr float kMinX = -10.0f;
    static constexpr float kMaxX = 10.0f;
    static constexpr float kMinZ = 0.0f;
    static constexpr float kMaxZ = 4.0f;
    // Enemies walk in from beyond the edges.
    static constexpr float kSpawnX = 11.5f;
};

enum class Team { Player, Enemy };
enum class AttackKind { Punch, Kick };

struct AttackStats {
    float damage = 10;
    float range = 1.2f;      // reach in front of the fighter along x
    float depth = 0.55f;     // how far off the fighter's own depth line it still lands
    float windup = 0.12f;    // from the start of the move to the moment it lands
    float recovery = 0.18f;  // after it lands, before the fighter can act again
    float cooldown = 0.35f;  // from the start of one such move to the next
    float stun = 0.2f;       // how long the target reels
    float knockback = 0.6f;  // how far the target slides
};

class Fighter final : public engine::Behaviour {
    ENGINE_COMPONENT("Fighter")
public:
    enum class State { Idle, Walk, Attack, Hit, Down };

    Team team = Team::Enemy;
    std::string look;         // base name of the sprite sheet
    float moveSpeed = 3.5f;   // along x, units per second
    float depthSpeed = 2.2f;  // along z
    AttackStats punch;
    AttackStats kick{18, 1.6f, 0.6f, 0.22f, 0.25f, 0.7f, 0.3f, 1.1f};
    // Set when the fight is over: the fighter stops acting.
    bool frozen = false;
    // Set by the enemy pool, which steps its fighters itself (`Step`) instead of the engine.
    bool steppedByPool = false;

    State state() const { return state_; }
    AttackKind currentAttack() const { return attack_; }
    int facing() const { return facing_; }
    bool IsAlive() const;
    bool CanAct() const;
    // Seconds until this move can start again.
    float CooldownLeft(AttackKind kind) const { return kind == AttackKind::Punch ? punchCooldown_ : kickCooldown_; }
    // Seconds since the last hit taken (for the hit flash).
    float SinceHit() const { return sinceHit_; }
    HealthSystem* health() const { return health_.Get(); }

    engine::Vector2 FloorPosition() const;
    void SetFloorPosition(engine::Vector2 position);
    // Walks this frame in `direction` (each axis -1..1); ignored while the fighter cannot act.
    void Move(engine::Vector2 direction);
    void FaceTowards(float x);
    // Starts a punch or kick; false when busy, stunned, down or cooling down.
    bool Attack(AttackKind kind);
    // Takes a blow from a fighter facing `fromFacing`.
    void TakeHit(float damage, int fromFacing, const AttackStats& by);
    // One frame of timers, knockback and the move under way.
    void Step();
    // Back on its feet, as freshly made: standing, facing right, nothing cooling down.
    void Revive();

    // Live fighters in the order they came on stage.
    static const std::vector<Fighter*>& All();
    // The nearest living fighter of the other team, or none.
    Fighter* NearestOpponent() const;
    // Raised when a fighter is knocked out for good.
    static engine::Event<Fighter&>& onKnockedOut();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Land();
    void KnockedOut();

    // Kept weakly: the health component may go before this one.
    engine::Ref<HealthSystem> health_;
    engine::SubscriptionToken deathToken_ = 0;
    State state_ = State::Idle;
    AttackKind attack_ = AttackKind::Punch;
    int facing_ = 1;
    float stateTime_ = 0;
    float stateLength_ = 0;
    bool landed_ = false;
    float punchCooldown_ = 0;
    float kickCooldown_ = 0;
    float sinceHit_ = 100;
    float slide_ = 0;  // knockback still to travel along x (signed)
};

// Drives the player's fighter from the combat input.
class PlayerController final : public engine::Behaviour {
    ENGINE_COMPONENT("PlayerController")
protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Act(INPUTACTION action);
    engine::SubscriptionToken token_ = 0;
};

// Walks an enemy up to the player and strikes. Only a few enemies close in at once; the
// rest circle at a distance, so a crowd stays fightable.
class EnemyAI final : public engine::Behaviour {
    ENGINE_COMPONENT("EnemyAI")
public:
    float reactionMin = 0.9f;  // seconds between attacks, drawn from [min, max]
    float reactionMax = 1.8f;
    float kickChance = 0.3f;
    static constexpr int kMaxEngaged = 2;
    // Set by the enemy pool, which steps its enemies itself (`Step`) instead of the engine.
    bool steppedByPool = false;

    // Draws a fresh lane and first strike, as a new enemy does when it starts.
    void ResetTimers();
    // One frame of walking up and striking.
    void Step();

protected:
    void Start() override;
    void Update() override;

private:
    float nextAttack_ = 0;
    float laneOffset_ = 0;
};

}  // namespace combat
