#include "platform/combat/fighter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/gamepad.hpp"
#include "engine/core/random.hpp"
#include "engine/core/time.hpp"
#include "platform/combat/global_audio_player.hpp"
#include "platform/combat/health.hpp"

namespace combat {
namespace {

constexpr float kSlideSpeed = 7.0f;
constexpr float kWalkHold = 0.1f;  // a walk pose outlasts the last Move by this much

// A hero and a full wave beside the bodies of the last: the lists never grow in a fight.
constexpr std::size_t kCrowd = 16;

struct FightersState {
    FightersState() {
        fighters.reserve(kCrowd);
        targets.reserve(kCrowd);
    }
    std::vector<Fighter*> fighters;
    engine::Event<Fighter&> knockedOut;
    // Who a landing blow reaches, kept between blows so that striking allocates nothing.
    std::vector<std::pair<float, Fighter*>> targets;
};

FightersState& Fighters() { return engine::AppState<FightersState>(); }
std::vector<Fighter*>& Registry() { return Fighters().fighters; }

float Sign(float value) { return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f; }

}  // namespace

const std::vector<Fighter*>& Fighter::All() { return Registry(); }

engine::Event<Fighter&>& Fighter::onKnockedOut() { return Fighters().knockedOut; }

void Fighter::Awake() {
    // Without a health component here nothing calls KnockedOut, so blows only make the fighter
    // reel and slide.
    health_.Reset(gameObject()->GetComponent<HealthSystem>());
    if (health_) deathToken_ = health_->onDeath.Subscribe([this] { KnockedOut(); });
}

// On stage while active: a pooled enemy leaves the list when put away and rejoins at the end.
void Fighter::OnEnable() { Registry().push_back(this); }
void Fighter::OnDisable() { std::erase(Registry(), this); }

void Fighter::OnDestroy() {
    if (health_) health_->onDeath.Unsubscribe(deathToken_);
}

// Resets only the fighter's own state: health, attack stats and position are left for the caller
// to set.
void Fighter::Revive() {
    frozen = false;
    state_ = State::Idle;
    attack_ = AttackKind::Punch;
    facing_ = 1;
    stateTime_ = stateLength_ = 0;
    landed_ = false;
    punchCooldown_ = kickCooldown_ = 0;
    sinceHit_ = 100;
    slide_ = 0;
}

// HealthSystem marks itself dead before it raises onDeath, so a fighter already counts as dead
// while its death is being announced.
bool Fighter::IsAlive() const { return state_ != State::Down && (!health_ || !health_->IsDead()); }

// frozen stops new moves only. Step does not look at it, so a blow under way still lands and a
// slide runs out.
bool Fighter::CanAct() const { return IsAlive() && !frozen && (state_ == State::Idle || state_ == State::Walk); }

// The y of the result is the depth z, not a height.
engine::Vector2 Fighter::FloorPosition() const {
    const auto& p = gameObject()->transform.localPosition;
    return {p.x, p.z};
}

void Fighter::SetFloorPosition(engine::Vector2 position) {
    const bool player = team == Team::Player;
    // Enemies may stand just past the edges they walk in from.
    const float minX = player ? Arena::kMinX : -Arena::kSpawnX - 1.0f;
    const float maxX = player ? Arena::kMaxX : Arena::kSpawnX + 1.0f;
    auto& p = gameObject()->transform.localPosition;
    // An enemy's limits are 12.5 either way, so one spawned at 11.5 is not pulled into the arena.
    p.x = std::clamp(position.x, minX, maxX);
    p.y = 0;
    p.z = std::clamp(position.y, Arena::kMinZ, Arena::kMaxZ);
}

void Fighter::Move(engine::Vector2 direction) {
    if (!CanAct()) return;
    const float dt = engine::Time::deltaTime();
    if (dt <= 0 || (direction.x == 0 && direction.y == 0)) return;
    const auto at = FloorPosition();
    SetFloorPosition({at.x + direction.x * moveSpeed * dt, at.y + direction.y * depthSpeed * dt});
    if (direction.x != 0) facing_ = direction.x > 0 ? 1 : -1;
    state_ = State::Walk;
    // Each Move restarts the clock, so Step drops the walk pose only after kWalkHold without one.
    stateTime_ = 0;
}

void Fighter::FaceTowards(float x) {
    // No turning in mid-attack: Land reads the facing when the blow lands, so a turn would swing
    // it to the other side.
    if (!IsAlive() || state_ == State::Attack) return;
    const float dx = x - FloorPosition().x;
    if (std::fabs(dx) > 0.05f) facing_ = dx > 0 ? 1 : -1;
}

bool Fighter::Attack(AttackKind kind) {
    if (!CanAct() || CooldownLeft(kind) > 0) return false;
    const AttackStats& stats = kind == AttackKind::Punch ? punch : kick;
    state_ = State::Attack;
    attack_ = kind;
    stateTime_ = 0;
    // With the default punch the fighter is busy for 0.12 + 0.18 = 0.3 seconds, while the next
    // punch has to wait 0.35 from the start.
    stateLength_ = stats.windup + stats.recovery;
    landed_ = false;
    (kind == AttackKind::Punch ? punchCooldown_ : kickCooldown_) = stats.cooldown;
    GlobalAudioPlayer::PlaySFX(kind == AttackKind::Punch ? "Punch" : "Kick");
    return true;
}

void Fighter::Land() {
    // Marks the blow as spent, so that later steps of the same attack do not land it again.
    landed_ = true;
    const AttackStats& stats = attack_ == AttackKind::Punch ? punch : kick;
    const auto at = FloorPosition();
    auto& targets = Fighters().targets;
    targets.clear();
    // Targets are gathered before the first is hit, since a knock-out handler may change the
    // registry during a loop over it.
    for (auto* other : Registry()) {
        if (other == this || other->team == team || !other->IsAlive()) continue;
        const auto there = other->FloorPosition();
        // Positive means in front, whichever way the fighter faces: from x 5 facing left, a target
        // at 4 is (4 - 5) * -1 = 1 ahead.
        const float ahead = (there.x - at.x) * static_cast<float>(facing_);
        // A little behind still counts: fighters standing on top of each other trade blows.
        if (ahead < -0.3f || ahead > stats.range || std::fabs(there.y - at.y) > stats.depth) continue;
        targets.emplace_back(ahead, other);
    }
    if (targets.empty()) return;
    std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A punch stops at the first body; a kick sweeps everyone in reach.
    if (attack_ == AttackKind::Punch) targets.resize(1);
    for (auto& [distance, target] : targets) target->TakeHit(stats.damage, facing_, stats);
    GlobalAudioPlayer::PlaySFX("Hit");
}

void Fighter::TakeHit(float damage, int fromFacing, const AttackStats& by) {
    if (!IsAlive()) return;
    sinceHit_ = 0;
    facing_ = -fromFacing;
    slide_ = static_cast<float>(fromFacing) * by.knockback;
    if (health_) health_->SubtractHealth(damage);
    // The player feels a hit in the controller's hands, where it can rumble.
    if (team == Team::Player) engine::Gamepad::Rumble(IsAlive() ? 0.5f : 1.0f, IsAlive() ? 120 : 300);
    if (!IsAlive()) return;  // the death handler has knocked the fighter down
    state_ = State::Hit;
    stateTime_ = 0;
    stateLength_ = by.stun;
}

void Fighter::KnockedOut() {
    if (state_ == State::Down) return;
    // Set before the event is raised, so handlers already find the fighter down.
    state_ = State::Down;
    stateTime_ = 0;
    slide_ = static_cast<float>(-facing_) * 1.4f;
    GlobalAudioPlayer::PlaySFX("KnockOut");
    onKnockedOut().Raise(*this);
}

void Fighter::Update() {
    if (!steppedByPool) Step();
}

void Fighter::Step() {
    const float dt = engine::Time::deltaTime();
    if (dt <= 0) return;
    punchCooldown_ = std::max(0.0f, punchCooldown_ - dt);
    kickCooldown_ = std::max(0.0f, kickCooldown_ - dt);
    sinceHit_ += dt;
    stateTime_ += dt;
    if (slide_ != 0) {
        // Capped at what is left, so the slide ends at exactly 0. A knockback of 0.6 at a 0.02
        // second step moves 0.14 four times, then 0.04.
        const float step = std::min(std::fabs(slide_), kSlideSpeed * dt) * Sign(slide_);
        slide_ -= step;
        const auto at = FloorPosition();
        SetFloorPosition({at.x + step, at.y});
    }
    switch (state_) {
        case State::Attack: {
            const AttackStats& stats = attack_ == AttackKind::Punch ? punch : kick;
            // Both checks can pass in one long step: the blow still lands before the attack ends.
            if (!landed_ && stateTime_ >= stats.windup) Land();
            // Landing may have ended the fight or the fighter; only a live attack recovers.
            if (state_ == State::Attack && stateTime_ >= stateLength_) state_ = State::Idle;
            break;
        }
        case State::Hit:
            if (stateTime_ >= stateLength_) state_ = State::Idle;
            break;
        case State::Walk:
            if (stateTime_ >= kWalkHold) state_ = State::Idle;
            break;
        case State::Idle:
        case State::Down:
            break;
    }
}

Fighter* Fighter::NearestOpponent() const {
    Fighter* best = nullptr;
    float bestDistance = 0;
    const auto at = FloorPosition();
    for (auto* other : Registry()) {
        if (other->team == team || !other->IsAlive()) continue;
        const auto there = other->FloorPosition();
        // Depth counts double: an opponent 1 away in depth scores 4 and loses to one 1.5 away
        // along x, which scores 2.25. Ties keep the one earlier on stage.
        const float dx = there.x - at.x, dz = (there.y - at.y) * 2;
        const float distance = dx * dx + dz * dz;
        if (!best || distance < bestDistance) best = other, bestDistance = distance;
    }
    return best;
}

// ---- player ----------------------------------------------------------------------------

void PlayerController::OnEnable() {
    token_ = InputManager::onCombatInputEvent().Subscribe([this](INPUTACTION action) { Act(action); });
}

void PlayerController::OnDisable() {
    if (token_) InputManager::onCombatInputEvent().Unsubscribe(token_);
    token_ = 0;
}

void PlayerController::Act(INPUTACTION action) {
    // A paused fight ignores strikes; they would land the moment it resumes.
    if (engine::Time::timeScale() <= 0 || engine::Time::gameTimeHeld()) return;
    auto* fighter = gameObject()->GetComponent<Fighter>();
    if (!fighter) return;
    if (action == INPUTACTION::PUNCH)
        fighter->Attack(AttackKind::Punch);
    else if (action == INPUTACTION::KICK)
        fighter->Attack(AttackKind::Kick);
}

void PlayerController::Update() {
    if (auto* fighter = gameObject()->GetComponent<Fighter>()) fighter->Move(InputManager::MoveDirection());
}

// ---- enemies ---------------------------------------------------------------------------

void EnemyAI::Start() { ResetTimers(); }

void EnemyAI::ResetTimers() {
    laneOffset_ = engine::Random::Range(-1.3f, 1.3f);
    // The first strike comes sooner than later ones, which wait at least reactionMin. The
    // countdown runs only while the enemy is engaged and in reach.
    nextAttack_ = engine::Random::Range(0.2f, reactionMin);
}

void EnemyAI::Update() {
    if (!steppedByPool) Step();
}

void EnemyAI::Step() {
    auto* self = gameObject()->GetComponent<Fighter>();
    const float dt = engine::Time::deltaTime();
    if (!self || dt <= 0 || !self->IsAlive() || self->frozen) return;
    Fighter* target = self->NearestOpponent();
    if (!target) return;
    const auto at = self->FloorPosition();
    const auto there = target->FloorPosition();

    // Engaged when among the nearest few enemies to the target.
    const float myDistance = std::fabs(there.x - at.x) + std::fabs(there.y - at.y);
    // Counted afresh each frame, so the next nearest closes in when an engaged enemy falls. With
    // two ahead of it the third hovers; equal distances do not count.
    int closer = 0;
    for (auto* other : Fighter::All()) {
        if (other == self || other->team != self->team || !other->IsAlive()) continue;
        const auto p = other->FloorPosition();
        if (std::fabs(there.x - p.x) + std::fabs(there.y - p.y) < myDistance) ++closer;
    }
    const bool engaged = closer < kMaxEngaged;

    const float side = at.x < there.x ? -1.0f : 1.0f;
    const float reach = self->punch.range * 0.8f;
    // Aims short of the target on the enemy's own side. With a punch range of 1.2 the goal is 0.96
    // away; the 0.12 dead zone may stop it at 1.08, still inside the 1.14 that inReach allows.
    const float goalX = there.x + side * (engaged ? reach : 3.4f);
    const float goalZ = std::clamp(there.y + (engaged ? 0.0f : laneOffset_), Arena::kMinZ, Arena::kMaxZ);
    const float dx = goalX - at.x, dz = goalZ - at.y;
    engine::Vector2 direction{std::fabs(dx) > 0.12f ? Sign(dx) : 0.0f, std::fabs(dz) > 0.08f ? Sign(dz) : 0.0f};
    // Hovering enemies amble; the engaged ones come straight in.
    if (!engaged) direction = direction * 0.55f;
    self->Move(direction);
    // After Move, which turns the fighter the way it walks: an enemy backing off still faces its
    // target.
    self->FaceTowards(there.x);

    if (!engaged) return;
    const bool inReach = std::fabs(there.x - at.x) <= self->punch.range * 0.95f && std::fabs(there.y - at.y) <= 0.4f;
    if (!inReach) return;
    nextAttack_ -= dt;
    if (nextAttack_ > 0 || !self->CanAct() || !target->IsAlive()) return;
    const bool kick = engine::Random::value() < kickChance;
    // A refused attack leaves the timer run out, so the enemy tries again on the next frame.
    if (self->Attack(kick ? AttackKind::Kick : AttackKind::Punch))
        nextAttack_ = engine::Random::Range(reactionMin, reactionMax);
}

}  // namespace combat
