/*
 * Plays whole fights and prints how they went; the tests hold no expectations of their own.
 * Balance lets the autopilot fight each level with three seeds and prints one result line per run,
 * while Idle keeps the autopilot off and prints health and positions as time passes. Both register
 * content, hero template and scene once the TestApp exists, and load the scene by name only after
 * that.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/combat/autopilot.hpp"
#include "platform/combat/enemy_wave_system.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/level.hpp"
using namespace combat;
TEST(Scratch, Balance) {
  for (int level : {1, 3, 5, 8, 12, 16, 20, 25}) for (std::uint64_t seed : {1, 2, 3}) {
    engine::ApplicationOptions options; options.seed = seed;
    engine::testing::TestApp app(options);
    RegisterCombatContent();
    HeroSpec hero; RegisterHeroTemplate("AutoHero", hero);
    engine::SceneManager::RegisterScene("Arena", [level] { LevelSetup s; s.levelNumber = level; s.heroTemplates = {"AutoHero"}; BuildCombatLevel(s); });
    Autopilot::SetEnabled(true);
    app.world().LoadSceneNow("Arena");
    bool over = false, won = false;
    auto t = EnemyWaveSystem::onFightEnded().Subscribe([&](bool w) { over = true; won = w; });
    // At most 36000 frames, which is 600 s at 60 frames per second; a fight still running then
    // prints ---- instead of won or lost.
    int f = 0; for (; f < 60 * 600 && !over; ++f) app.Frames(1);
    // The handler writes to over and won by reference, so it must go before those locals do at the
    // end of this pass.
    EnemyWaveSystem::onFightEnded().Unsubscribe(t);
    auto* p = EnemyWaveSystem::Instance()->Player();
    std::printf("level %2d seed %d: %s in %5.1f s, health %5.1f, wave %d\n", level, (int)seed, over ? (won ? "won " : "lost") : "----", f / 60.0, p ? p->health()->currentHealth : -1.f, EnemyWaveSystem::Instance()->CurrentWave());
  }
}
TEST(Scratch, Idle) {
    engine::ApplicationOptions options; options.seed = 1;
    engine::testing::TestApp app(options);
    RegisterCombatContent();
    HeroSpec hero; RegisterHeroTemplate("AutoHero", hero);
    engine::SceneManager::RegisterScene("Arena", [] { LevelSetup s; s.levelNumber = 1; s.heroTemplates = {"AutoHero"}; BuildCombatLevel(s); });
    Autopilot::SetEnabled(false);
    app.world().LoadSceneNow("Arena");
    // Twenty steps of half a second; i = 0 prints t=0.5, the time after its step.
    for (int i = 0; i < 20; ++i) { app.Seconds(0.5);
      auto* p = EnemyWaveSystem::Instance()->Player();
      std::printf("t=%.1f player %.1f at %.2f,%.2f", i*0.5+0.5, p->health()->currentHealth, p->FloorPosition().x, p->FloorPosition().y);
      for (auto* f : Fighter::All()) if (f->team == Team::Enemy) std::printf(" | e %.2f,%.2f st%d", f->FloorPosition().x, f->FloorPosition().y, (int)f->state());
      std::printf("\n"); }
}
