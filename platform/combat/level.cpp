#include "platform/combat/level.hpp"

#include <algorithm>

#include "engine/assets/resources.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/combat/autopilot.hpp"
#include "platform/combat/combat_settings.hpp"
#include "platform/combat/enemy_wave_system.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/input_manager.hpp"
#include "platform/combat/stage_view.hpp"
#include "platform/combat/ui_manager.hpp"

namespace combat {
namespace {

// Registers an enemy's textures and its recipe under one name. The lambda captures copies because
// it runs later, at each instantiation, when the caller's locals are gone. Health is left at
// HealthSystem's defaults here.
void RegisterEnemy(const std::string& name, const art::FighterLook& look, float speed, AttackStats punch,
                   AttackStats kick, float reactionMin, float reactionMax) {
    art::RegisterFighterTextures(name, look);
    engine::Resources::RegisterTemplate(name, [=](engine::GameObject& root) {
        root.tag = "Enemy";
        root.AddComponent<HealthSystem>();
        auto* fighter = root.AddComponent<Fighter>();
        fighter->team = Team::Enemy;
        // Must be the name the textures were registered under, since StageView builds its texture
        // names from look.
        fighter->look = name;
        fighter->moveSpeed = speed;
        fighter->depthSpeed = speed * 0.6f;
        fighter->punch = punch;
        fighter->kick = kick;
        auto* ai = root.AddComponent<EnemyAI>();
        ai->reactionMin = reactionMin;
        ai->reactionMax = reactionMax;
    });
}

}  // namespace

// ---- level start-up --------------------------------------------------------------------

void LevelInit::Awake() {
    engine::Time::SetTimeScale(CombatSettings::Get().timeScale);
    // Looks for the name an instantiated "UI" carries, so an interface already present is not
    // doubled.
    if (!engine::GameObject::Find("UI(Clone)")) engine::Resources::Instantiate("UI");
}

void LevelInit::OnEnable() {
    engine::Time::HoldGameTimeWhile(this, [] { return engine::ModalPanel::HoldsGameInput(); });
}

void LevelInit::OnDisable() { engine::Time::ReleaseGameTime(this); }

void PlayerSpawnPoint::Awake() {
    // Checked first because the fallback to index 0 below needs at least one entry.
    if (SuperHero.empty()) {
        engine::Debug::LogError("PlayerSpawnPoint: no hero templates to spawn");
        return;
    }
    int index = engine::PlayerPrefs::GetInt("CarIndex");
    if (index < 0 || index >= static_cast<int>(SuperHero.size())) {
        // A damaged store must not keep the player out of the fight: take the first hero.
        engine::Debug::LogError("PlayerSpawnPoint: no hero at index " + std::to_string(index) + ", spawning hero 0");
        index = 0;
    }
    engine::GameObject* hero = engine::Resources::Instantiate(SuperHero[static_cast<std::size_t>(index)]);
    if (!hero) return;
    const auto& at = gameObject()->transform.localPosition;
    // A fighter is placed by floor coordinates, so the spawn point's z becomes the depth and its
    // height is dropped. A template without a Fighter takes the position as it is.
    if (auto* fighter = hero->GetComponent<Fighter>())
        fighter->SetFloorPosition({at.x, at.z});
    else
        hero->transform.localPosition = at;
    if (Autopilot::IsEnabled()) hero->AddComponent<Autopilot>();
}

void CombatDebug::Awake() {
    if (!engine::Application::isDebugBuild()) return;
    engine::Inspector::Register(*this)
        .Operation("Win", "Wins the fight at once (development builds only)",
                   [] {
                       // The instance is looked up when the operation runs, not when it is
                       // registered, so the order in which objects wake does not matter and a call
                       // without a wave system does nothing.
                       if (auto* waves = EnemyWaveSystem::Instance()) waves->Win();
                   })
        .Operation("Lose", "Loses the fight at once (development builds only)", [] {
            if (auto* waves = EnemyWaveSystem::Instance()) waves->Lose();
        });
}

// ---- button flicker --------------------------------------------------------------------

void ButtonFlicker::StartFlicker() {
    if (!target) target = gameObject()->GetComponent<engine::Graphic>();
    if (!target) return;
    // The normal alpha is noted only when no flicker is running. A restart in a dim phase would
    // otherwise take the dimmed value, a quarter of the real one, as normal.
    if (left_ <= 0) alpha_ = target->color.a;
    left_ = duration;
    phase_ = 0;
}

void ButtonFlicker::Update() {
    if (left_ <= 0 || !target) return;
    // Real time: the flicker is feedback for a press and must show even in a paused game.
    const float dt = engine::Time::unscaledDeltaTime();
    left_ -= dt;
    phase_ += dt;
    // Even intervals are full, odd ones dim. With interval 0.08, a phase of 0.05 gives 0 (full),
    // 0.10 gives 1 (dim) and 0.17 gives 2 (full).
    const bool dim = static_cast<int>(phase_ / interval) % 2 == 1;
    // The update in which the time runs out puts back the noted alpha, whatever the phase; later
    // updates return early.
    target->color.a = left_ <= 0 ? alpha_ : (dim ? alpha_ * 0.25f : alpha_);
}

// ---- building a level ------------------------------------------------------------------

void RegisterHeroTemplate(const std::string& templateName, const HeroStats& stats) {
    art::RegisterFighterTextures(templateName, stats.look);
    engine::Resources::RegisterTemplate(templateName, [templateName, stats](engine::GameObject& root) {
        root.tag = "Player";
        auto* health = root.AddComponent<HealthSystem>();
        // Both values are set so that the hero starts full: with a maximum of 150 alone, the
        // default current health of 100 would show as two thirds.
        health->maxHealth = health->currentHealth = stats.health;
        auto* fighter = root.AddComponent<Fighter>();
        fighter->team = Team::Player;
        fighter->look = templateName;
        fighter->moveSpeed = stats.moveSpeed;
        fighter->depthSpeed = stats.moveSpeed * 0.6f;
        // Just the damage is replaced; the other attack values keep Fighter's defaults.
        fighter->punch.damage = stats.punchDamage;
        fighter->kick.damage = stats.kickDamage;
        root.AddComponent<PlayerController>();
    });
}

void BuildCombatLevel(const LevelSetup& setup) {
    const auto& settings = CombatSettings::Get();
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    // Start-up first: the interface and the time scale are in place before anything else wakes.
    engine::GameObject::Create("LevelInit")->AddComponent<LevelInit>();
    engine::GameObject::Create("InputManager")->AddComponent<InputManager>();

    engine::GameObject* arena = engine::ui::MakeCanvas("Arena", {1280, 720}, 0.5f, 0);
    // Themes repeat every five levels: level 1 gives 0, level 5 gives 4, level 6 gives 0 again.
    // The max turns zero or negative levels into level 1, as a negative remainder is no theme.
    arena->AddComponent<StageView>()->theme = (std::max(1, setup.levelNumber) - 1) % StageView::kThemeCount;

    engine::GameObject* spawn = engine::GameObject::Create("PlayerSpawnPoint");
    // The setup's y is depth and goes into z, so the default {-6, 2} becomes (-6, 0, 2);
    // PlayerSpawnPoint reads x and z back.
    spawn->transform.localPosition = {setup.spawnPosition.x, 0, setup.spawnPosition.y};
    // The list is filled after AddComponent returns, yet Awake reads it, so this must run where
    // waking is held back until the scene is built.
    spawn->AddComponent<PlayerSpawnPoint>()->SuperHero = setup.heroTemplates;

    auto* waves = engine::GameObject::Create("EnemyWaveSystem")->AddComponent<EnemyWaveSystem>();
    waves->waves = settings.WavesForLevel(setup.levelNumber);
    waves->startDelay = settings.startDelay;
    waves->waveDelay = settings.waveDelay;
    waves->spawnInterval = settings.spawnInterval;
    waves->menuDelay = settings.menuDelay;

    engine::GameObject::Create("CombatDebug")->AddComponent<CombatDebug>();
}

void RegisterCombatContent() {
    engine::ConfigAssets::RegisterType<CombatSettings>("CombatSettings");
    RegisterInterfaceTemplate();

    // Enemies are dark and horned, heroes bright with headbands: told apart at a glance.
    art::FighterLook thug;
    thug.body = 0x3B3F47FF;
    thug.trousers = 0x5A1416FF;
    thug.accent = 0xC9A227FF;
    thug.skin = 0x8C919BFF;
    thug.hair = 0x1E1E24FF;
    thug.headband = false;
    thug.horns = true;
    AttackStats thugPunch{4, 1.15f, 0.55f, 0.3f, 0.3f, 1.0f, 0.22f, 0.4f};
    AttackStats thugKick{6, 1.5f, 0.55f, 0.55f, 0.35f, 1.4f, 0.3f, 0.7f};
    RegisterEnemy("Enemy_Thug", thug, 2.6f, thugPunch, thugKick, 0.7f, 1.5f);

    // Starts as a copy of the thug, so the horns, hair, accent and missing headband carry over.
    // Changes to the thug's look above reach the brute too unless they are overridden here.
    art::FighterLook brute = thug;
    brute.body = 0x6A1518FF;
    brute.trousers = 0x2A2A30FF;
    brute.skin = 0x6E737DFF;
    brute.bulk = 3;
    AttackStats brutePunch{6, 1.3f, 0.6f, 0.5f, 0.35f, 1.2f, 0.35f, 0.9f};
    AttackStats bruteKick{9, 1.6f, 0.6f, 0.6f, 0.4f, 1.6f, 0.4f, 1.2f};
    // Slower than the thug (2.0 against 2.6, so 1.2 against 1.56 in depth) and with longer
    // reaction times.
    RegisterEnemy("Enemy_Brute", brute, 2.0f, brutePunch, bruteKick, 1.3f, 2.4f);
}

}  // namespace combat
