#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/assets/resources.hpp"
#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "platform/combat/autopilot.hpp"
#include "platform/combat/combat_settings.hpp"
#include "platform/combat/enemy_wave_system.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/input_manager.hpp"
#include "platform/combat/level.hpp"
#include "platform/combat/ui_manager.hpp"

namespace {

using namespace combat;
using engine::GameObject;

// A fresh application with the template's content, two heroes and a level scene "Arena"
// whose waves the test chooses.
class CombatTest : public ::testing::Test {
protected:
    // The options go in when the application is constructed, so the development flag has to arrive
    // through this constructor. The two heroes differ in body colour alone.
    explicit CombatTest(bool development = false) : app_(Options(development)) {
        RegisterCombatContent();
        HeroStats strong;
        strong.look.body = 0x2F6FE0FF;
        RegisterHeroTemplate("TestHero0", strong);
        HeroStats other = strong;
        other.look.body = 0xE0C02FFF;
        RegisterHeroTemplate("TestHero1", other);
        // Runs again at each load and reads level_ and waves_ then, so a test sets them before
        // LoadArena.
        engine::SceneManager::RegisterScene("Arena", [this] {
            LevelSetup setup;
            setup.levelNumber = level_;
            setup.heroTemplates = {"TestHero0", "TestHero1"};
            BuildCombatLevel(setup);
            // Follows BuildCombatLevel because the wave system belongs to the level just built.
            // With waves_ empty the level keeps its own waves.
            if (waves_) EnemyWaveSystem::Instance()->waves = *waves_;
        });
    }
    // Static, since it is called while app_ is still being constructed. The fixed seed keeps runs
    // repeatable.
    static engine::ApplicationOptions Options(bool development) {
        engine::ApplicationOptions options;
        options.development = development;
        options.seed = 7;
        return options;
    }
    void LoadArena() {
        app_.world().LoadSceneNow("Arena");
        app_.Frames(1);
    }
    // Looked up anew on each call, because a reload replaces the hero and an older pointer would
    // refer to the previous level.
    static Fighter* Player() { return EnemyWaveSystem::Instance()->Player(); }
    // A snapshot, so callers can knock enemies out while walking through it. Fallen enemies are
    // included as long as they are listed, so callers check IsAlive where it matters.
    static std::vector<Fighter*> Enemies() {
        std::vector<Fighter*> enemies;
        for (auto* fighter : Fighter::All())
            if (fighter->team == Team::Enemy) enemies.push_back(fighter);
        return enemies;
    }
    static bool Shown(const char* menu) { return UIManager::Instance()->IsMenuShown(menu); }

    engine::testing::TestApp app_;
    int level_ = 1;
    std::optional<std::vector<EnemyWave>> waves_;
};

class DevelopmentCombatTest : public CombatTest {
protected:
    // TEST_F needs a fixture it can construct without arguments, so the flag is fixed here.
    DevelopmentCombatTest() : CombatTest(true) {}
};

TEST(CombatSettingsTest, WavesGrowWithTheLevelNumber) {
    const CombatSettings settings;  // the authored defaults
    int previousWaves = 0, previousEnemies = 0;
    float previousThreat = 0;
    // The number of waves and of enemies may stay the same from one level to the next, but the
    // total threat must rise at each step.
    for (int level = 1; level <= 25; ++level) {
        const auto waves = settings.WavesForLevel(level);
        int enemies = 0;
        float threat = 0;  // health to beat, all waves together
        for (const auto& wave : waves) {
            enemies += wave.Count();
            // A brute counts as several thugs. With health 10, two thugs, one brute and a factor
            // of 3 this adds 10 * (2 + 3) = 50.
            threat += wave.health *
                      (static_cast<float>(wave.thugs) + settings.bruteHealthFactor * static_cast<float>(wave.brutes));
        }
        EXPECT_GE(static_cast<int>(waves.size()), previousWaves) << "level " << level;
        EXPECT_GE(enemies, previousEnemies) << "level " << level;
        EXPECT_GT(threat, previousThreat) << "level " << level;
        EXPECT_LE(static_cast<int>(waves.size()), settings.maxWaves);
        previousWaves = static_cast<int>(waves.size());
        previousEnemies = enemies;
        previousThreat = threat;
    }
    // After the loop the previous values are those of level 25, which are compared here with level
    // 1.
    EXPECT_GT(previousWaves, static_cast<int>(settings.WavesForLevel(1).size()));
    EXPECT_GT(previousEnemies, 3 * static_cast<int>(settings.WavesForLevel(1).size()) * settings.baseEnemies);
    // Brutes only from their level on.
    for (const auto& wave : settings.WavesForLevel(settings.bruteFromLevel - 1)) EXPECT_EQ(wave.brutes, 0);
    EXPECT_GT(settings.WavesForLevel(settings.bruteFromLevel).back().brutes, 0);
    // Nonsense levels play as the first.
    EXPECT_EQ(settings.WavesForLevel(0).size(), settings.WavesForLevel(1).size());
    EXPECT_EQ(settings.WavesForLevel(-4).front().Count(), settings.WavesForLevel(1).front().Count());
}

TEST_F(CombatTest, TheAuthoredSettingsAssetLoadsWithNormalSpeed) {
    // The built-in fallback has no name: this is the authored asset.
    EXPECT_EQ(CombatSettings::Get().name, "CombatSettings");
    EXPECT_EQ(CombatSettings::Get().timeScale, 1.0f);
    EXPECT_FALSE(app_.LogContains("Configuration asset"));
}

TEST_F(CombatTest, LevelStartCreatesTheInterfaceWithItsMenusAndRestoresTheTimeScale) {
    // Stands for a level left while paused: loading must bring the scale back to 1, or the new
    // fight would never move.
    engine::Time::SetTimeScale(0);
    LoadArena();
    GameObject* ui = GameObject::Find("UI(Clone)");
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->GetComponent<UIManager>(), nullptr);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(Shown("HUD"));
    EXPECT_TRUE(Shown("TouchScreenControls"));
    EXPECT_FALSE(Shown("GameOver"));
    EXPECT_FALSE(Shown("LevelComplete"));
    // A restart builds a fresh interface, never a second one.
    app_.world().LoadSceneNow("Arena");
    app_.Frames(1);
    int interfaces = 0;
    // Roots on their way out can still be listed, so they are skipped; just the live interface
    // should count.
    for (auto* root : app_.world().Roots())
        if (root->name() == "UI(Clone)" && !root->IsDestroying()) ++interfaces;
    EXPECT_EQ(interfaces, 1);
}

TEST_F(CombatTest, ShowingGameOverRequestsTheInterstitialBeforeTheMenuAppears) {
    LoadArena();
    std::vector<std::string> seen;
    // Records the state at the moment of the request. The one string "request, menu hidden,
    // logged" therefore proves the order: log line, request, then menu.
    UIManager::SetInterstitialRequest([&] {
        seen.push_back(std::string("request, menu ") + (Shown("GameOver") ? "shown" : "hidden") +
                       (app_.LogContains("GameOver") ? ", logged" : ""));
    });
    // Showing another menu must not trigger the request.
    UIManager::Instance()->ShowMenu("LevelComplete");
    EXPECT_TRUE(seen.empty());
    UIManager::Instance()->ShowMenu("GameOver");
    EXPECT_EQ(seen, std::vector<std::string>{"request, menu hidden, logged"});
    EXPECT_TRUE(Shown("GameOver"));
    UIManager::Instance()->CloseMenu("GameOver");
    EXPECT_FALSE(Shown("GameOver"));
    UIManager::Instance()->ShowMenu("NoSuchMenu");
    EXPECT_TRUE(app_.LogContains("UIManager: no menu named NoSuchMenu"));
    // The callback refers to the local vector, so it is removed before the vector goes away.
    UIManager::SetInterstitialRequest(nullptr);
}

TEST_F(CombatTest, ExtensionsAddTheGamesContentToEachFreshInterface) {
    int built = 0;
    // The extension runs once for each interface built, so two loads give a count of 2 and the
    // content is there in the second one as well.
    UIManager::ExtendMenu("GameOver", [&](GameObject& menu) {
        ++built;
        GameObject::Create("GameContent", &menu);
    });
    LoadArena();
    LoadArena();
    EXPECT_EQ(built, 2);
    EXPECT_NE(UIManager::Instance()->Menu("GameOver")->FindChild("GameContent"), nullptr);
    UIManager::ClearMenuExtensions();
}

TEST_F(CombatTest, TheSpawnPointCreatesTheHeroAtCarIndexWhereItStands) {
    struct Case {
        int carIndex;
        const char* hero;
        bool error;
    };
    // With two heroes, indexes 0 and 1 are valid; 7 and -1 fall back to the first hero and log an
    // error.
    for (const Case& c : {Case{1, "TestHero1", false}, Case{0, "TestHero0", false}, Case{7, "TestHero0", true},
                          Case{-1, "TestHero0", true}}) {
        // Capture restarts for each case, so an error logged by an earlier one cannot satisfy this
        // one's check.
        engine::Debug::StopCapture();
        engine::Debug::StartCapture();
        engine::PlayerPrefs::SetInt("CarIndex", c.carIndex);
        LoadArena();
        auto* player = Player();
        ASSERT_NE(player, nullptr) << c.carIndex;
        EXPECT_EQ(player->look, c.hero) << c.carIndex;
        EXPECT_EQ(player->gameObject()->tag, "Player");
        EXPECT_EQ(player->FloorPosition(), (engine::Vector2{-6, 2}));
        EXPECT_EQ(app_.LogContains("PlayerSpawnPoint: no hero at index"), c.error) << c.carIndex;
    }
}

TEST_F(CombatTest, ThePlayerHealthBarNamesTheChosenHero) {
    engine::PlayerPrefs::SetInt("CarIndex", 1);
    // Registered before the load, so the names are in place when the bar looks up the hero. Index
    // 1 picks "BRAVO".
    UIManager::ExtendMenu("HUD", [](GameObject& menu) {
        menu.GetComponent<HealthBar>()->PlayerNames = {"ALPHA", "BRAVO"};
    });
    LoadArena();
    auto* bar = UIManager::Instance()->Menu("HUD")->GetComponent<HealthBar>();
    EXPECT_EQ(bar->nameLabel->text, "BRAVO");
    EXPECT_EQ(bar->fill->fillAmount, 1.0f);
    // Taking a quarter of the maximum leaves 0.75. No frame runs before the check, so the bar has
    // to follow within the call itself.
    Player()->health()->SubtractHealth(Player()->health()->maxHealth / 4);
    EXPECT_FLOAT_EQ(bar->fill->fillAmount, 0.75f);
    // An enemy's health is none of the player's bar's business.
    app_.Seconds(2);
    ASSERT_FALSE(Enemies().empty());
    Enemies().front()->health()->SubtractHealth(5);
    EXPECT_FLOAT_EQ(bar->fill->fillAmount, 0.75f);
    UIManager::ClearMenuExtensions();
}

TEST_F(CombatTest, StrikesLandWithinReachAndRespectTheirCooldown) {
    LoadArena();
    auto* player = Player();
    // No waves: the test places its own targets.
    EnemyWaveSystem::Instance()->gameObject()->SetActive(false);
    player->SetFloorPosition({0, 2});
    auto* near = engine::Resources::Instantiate("Enemy_Thug")->GetComponent<Fighter>();
    auto* far = engine::Resources::Instantiate("Enemy_Thug")->GetComponent<Fighter>();
    auto* behind = engine::Resources::Instantiate("Enemy_Thug")->GetComponent<Fighter>();
    app_.Frames(1);
    for (auto* enemy : {near, far, behind}) {
        enemy->frozen = true;  // targets only
        // With 1000 health no target can fall here, and the damage taken is simply 1000 minus what
        // is left.
        enemy->health()->maxHealth = enemy->health()->currentHealth = 1000;
    }
    near->SetFloorPosition({0.9f, 2});
    far->SetFloorPosition({1.4f, 2.1f});
    behind->SetFloorPosition({-0.9f, 2});
    // Facing the right, the hero has near and far in front. The third target is as close as near
    // but at the hero's back, so it must stay unhurt.
    player->FaceTowards(5);
    auto damage = [](Fighter* f) { return 1000 - f->health()->currentHealth; };

    // A punch stops at the first body in front.
    ASSERT_TRUE(player->Attack(AttackKind::Punch));
    // Asked again in the same frame, the attack is refused.
    EXPECT_FALSE(player->Attack(AttackKind::Punch));
    app_.Seconds(0.5);
    EXPECT_FLOAT_EQ(damage(near), player->punch.damage);
    EXPECT_EQ(damage(far), 0);
    EXPECT_EQ(damage(behind), 0);
    // A kick sweeps everyone within its longer reach, still only in front.
    near->SetFloorPosition({0.9f, 2});
    // Near was put back at its mark, so wherever the punch left it cannot affect this kick. Its
    // total is then punch plus kick, while far takes the kick alone.
    ASSERT_TRUE(player->Attack(AttackKind::Kick));
    app_.Seconds(0.8);
    EXPECT_FLOAT_EQ(damage(near), player->punch.damage + player->kick.damage);
    EXPECT_FLOAT_EQ(damage(far), player->kick.damage);
    EXPECT_EQ(damage(behind), 0);
    EXPECT_EQ(near->state(), Fighter::State::Idle);  // the stun has worn off
    // Out of reach nothing lands.
    near->SetFloorPosition({3, 2});
    far->SetFloorPosition({0.5f, 3.5f});
    // Near is now 3 units away along x; far is close in x but 1.5 off in y. The kick still starts,
    // yet both totals stay as they were.
    ASSERT_TRUE(player->Attack(AttackKind::Kick));
    app_.Seconds(0.8);
    EXPECT_FLOAT_EQ(damage(far), player->kick.damage);
    EXPECT_FLOAT_EQ(damage(near), player->punch.damage + player->kick.damage);
}

TEST_F(CombatTest, APausedFightStandsStill) {
    LoadArena();
    app_.Seconds(3);
    ASSERT_FALSE(Enemies().empty());
    const auto before = Enemies().front()->FloorPosition();
    const float health = Player()->health()->currentHealth;
    const auto state = Player()->state();
    engine::Time::SetTimeScale(0);
    // J throws a punch in a running fight, so an unchanged state shows that the pause holds back
    // input as well as movement.
    engine::Input::QueueKeyPress(engine::KeyCode::J);
    app_.Seconds(5);
    EXPECT_EQ(Enemies().front()->FloorPosition(), before);
    EXPECT_EQ(Player()->state(), state);
    EXPECT_EQ(Player()->health()->currentHealth, health);
    // The scale is set through a static call, so it is put back to normal at the end.
    engine::Time::SetTimeScale(1);
}

TEST_F(CombatTest, KeysAndTouchButtonsRaiseTheCombatInput) {
    LoadArena();
    std::vector<INPUTACTION> raised;
    const auto token = InputManager::onCombatInputEvent().Subscribe([&](INPUTACTION a) { raised.push_back(a); });
    engine::Input::QueueKeyPress(engine::KeyCode::J);
    app_.Frames(2);
    engine::Input::QueueKeyPress(engine::KeyCode::X);
    app_.Frames(2);
    // Press raises the action within the call, which is why no frame follows before the check.
    UIManager::Instance()->Menu("TouchScreenControls")->FindChild("BtnPunch")->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(raised, (std::vector<INPUTACTION>{INPUTACTION::PUNCH, INPUTACTION::KICK, INPUTACTION::PUNCH}));
    EXPECT_EQ(static_cast<int>(INPUTACTION::PUNCH), 1);
    EXPECT_EQ(static_cast<int>(INPUTACTION::KICK), 2);

    // Holding a touch arrow walks the hero.
    auto* right =
        UIManager::Instance()->Menu("TouchScreenControls")->FindChild("BtnRight")->GetComponent<engine::Button>();
    const float x = Player()->FloorPosition().x;
    // Setting the flag directly keeps the arrow held through all the frames; clearing it must
    // bring the direction back to zero.
    right->pressed = true;
    app_.Seconds(0.5);
    right->pressed = false;
    app_.Frames(1);
    EXPECT_GT(Player()->FloorPosition().x, x + 1);
    EXPECT_EQ(InputManager::MoveDirection(), (engine::Vector2{0, 0}));
    InputManager::onCombatInputEvent().Unsubscribe(token);
}

TEST_F(CombatTest, DefeatShowsGameOverAndClearingEveryWaveShowsLevelComplete) {
    // The first number of each wave is its thugs, so the second wave brings two enemies, as
    // EnemiesLeft confirms later.
    waves_ = std::vector<EnemyWave>{{1, 0, 10, 4}, {2, 0, 10, 4}};
    LoadArena();
    std::vector<bool> endings;
    const auto token = EnemyWaveSystem::onFightEnded().Subscribe([&](bool won) { endings.push_back(won); });
    auto* waves = EnemyWaveSystem::Instance();
    auto knockOutEnemies = [&] {
        for (auto* enemy : Enemies())
            if (enemy->IsAlive()) enemy->health()->SetHealth(0);
    };
    app_.Seconds(1.2);
    EXPECT_EQ(waves->CurrentWave(), 0);
    knockOutEnemies();
    app_.Seconds(1.0);
    EXPECT_EQ(waves->CurrentWave(), 0);  // the pause between waves
    // One second after the knockout the first wave was still current; 3.5 seconds after it the
    // second has begun.
    app_.Seconds(2.5);
    EXPECT_EQ(waves->CurrentWave(), 1);
    EXPECT_EQ(waves->EnemiesLeft(), 2);
    knockOutEnemies();
    // At 0.2 seconds the fight counts as over without a menu; by 1.7 seconds the menu is up.
    app_.Seconds(0.2);
    EXPECT_TRUE(waves->FightOver());
    EXPECT_FALSE(Shown("LevelComplete"));  // a moment to see the last blow
    app_.Seconds(1.5);
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_FALSE(Shown("GameOver"));

    // A fresh level clears the first ending. The waves pointer belongs to the old level and is not
    // used from here on.
    LoadArena();
    app_.Seconds(2);
    Player()->health()->SetHealth(0);
    app_.Seconds(1.6);
    EXPECT_TRUE(Shown("GameOver"));
    EXPECT_FALSE(Shown("LevelComplete"));
    // One entry for each fight: an ending is announced once, first the win, then the defeat.
    EXPECT_EQ(endings, (std::vector<bool>{true, false}));
    EnemyWaveSystem::onFightEnded().Unsubscribe(token);
}

// Beaten enemies lie a while, leave the stage and come back as new ones in later waves: the
// fight makes no enemy beyond the most it has on stage at once.
TEST_F(CombatTest, BeatenEnemiesLeaveAfterLyingAWhileAndReturnAsNewOnesInLaterWaves) {
    // Two enemies standing beside two bodies make four at most, so six enemies over three waves
    // can be met only by using some again.
    waves_ = std::vector<EnemyWave>{{2, 0, 10, 4}, {2, 0, 10, 4}, {2, 0, 10, 4}};
    LoadArena();
    // Counts enemy objects whether or not they are fighting. In the first wave it finds 4 while
    // Enemies() lists 2.
    auto enemyObjects = [&] {
        std::size_t made = 0;
        for (auto* root : app_.world().Roots())
            if (root->name() == "Enemy_Thug(Clone)" && !root->IsDestroying()) ++made;
        return made;
    };
    // Compares pointers without following them, so it also works for a fighter that has left the
    // list.
    auto listed = [](Fighter* fighter) {
        return std::find(Fighter::All().begin(), Fighter::All().end(), fighter) != Fighter::All().end();
    };
    std::vector<Fighter*> beaten;
    bool cameBack = false;
    for (int wave = 0; wave < 3; ++wave) {
        // Later rounds wait less because 1.7 seconds of the pause have already passed while the
        // bodies were being watched.
        app_.Seconds(wave == 0 ? 1.8 : 0.6);
        if (wave == 0) {
            EXPECT_EQ(enemyObjects(), 4u);  // a wave beside the bodies of the one before
        }
        const auto enemies = Enemies();
        ASSERT_EQ(enemies.size(), 2u) << "wave " << wave;
        for (auto* enemy : enemies) {
            // As a fresh enemy: standing at full health and free to act.
            EXPECT_TRUE(enemy->IsAlive());
            EXPECT_EQ(enemy->health()->currentHealth, enemy->health()->maxHealth);
            EXPECT_FALSE(enemy->frozen);
            // Meeting a pointer from an earlier wave shows that the same object has returned.
            cameBack = cameBack || std::find(beaten.begin(), beaten.end(), enemy) != beaten.end();
        }
        for (auto* enemy : enemies) enemy->health()->SetHealth(0);
        // The bodies are still listed after 1.4 seconds and gone after 1.7, so they lie for a time
        // between the two.
        app_.Seconds(1.4);
        EXPECT_TRUE(listed(enemies[0]) && listed(enemies[1])) << "the bodies still lie";
        app_.Seconds(0.3);
        EXPECT_FALSE(listed(enemies[0]) || listed(enemies[1])) << "the bodies are cleared away";
        beaten.insert(beaten.end(), enemies.begin(), enemies.end());
    }
    EXPECT_TRUE(cameBack);
    EXPECT_EQ(enemyObjects(), 4u);
}

TEST_F(CombatTest, DebugShortcutsExistOnlyInDevelopmentBuilds) {
    LoadArena();
    EXPECT_FALSE(engine::Inspector::HasType("CombatDebug"));
}

TEST_F(DevelopmentCombatTest, DebugShortcutsEndTheFightAtOnce) {
    LoadArena();
    app_.Seconds(2);
    // The shortcut shows the menu within the call, without the short wait that follows an ordinary
    // win.
    ASSERT_EQ(engine::Inspector::Call("CombatDebug", "Win", std::nullopt), engine::Inspector::CallResult::Ok);
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_TRUE(EnemyWaveSystem::Instance()->Won());
    for (auto* enemy : Enemies()) EXPECT_FALSE(enemy->IsAlive());
    // Long enough for another wave to arrive if one were still due, and for the bodies to be
    // cleared.
    app_.Seconds(10);
    EXPECT_TRUE(Enemies().empty());  // nobody new comes, the fallen are cleared away
    EXPECT_FALSE(Shown("GameOver"));

    LoadArena();
    ASSERT_EQ(engine::Inspector::Call("CombatDebug", "Lose", std::nullopt), engine::Inspector::CallResult::Ok);
    EXPECT_TRUE(Shown("GameOver"));
    EXPECT_FALSE(Player()->IsAlive());
    // A second ending is ignored.
    engine::Inspector::Call("CombatDebug", "Win", std::nullopt);
    EXPECT_FALSE(Shown("LevelComplete"));
}

TEST_F(CombatTest, TheFlickerBlinksItsButtonThenRestoresIt) {
    LoadArena();
    GameObject* object = UIManager::Instance()->Menu("HUD")->FindChild("PortraitFrame");
    auto* flicker = object->AddComponent<ButtonFlicker>();
    app_.Frames(1);
    // The normal alpha is read before the flicker starts. If no target is set yet, it comes from
    // the object's own graphic.
    const float alpha = flicker->target ? flicker->target->color.a : object->GetComponent<engine::Graphic>()->color.a;
    flicker->StartFlicker();
    std::vector<float> seen;
    // Twenty consecutive frames have to catch both the dimmed and the normal value; an alpha of 1,
    // for example, dims to 0.25.
    for (int i = 0; i < 20; ++i) {
        app_.Frames(1);
        seen.push_back(flicker->target->color.a);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), alpha * 0.25f), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), alpha), seen.end());
    app_.Seconds(1.2);
    EXPECT_FALSE(flicker->flickering());
    EXPECT_EQ(flicker->target->color.a, alpha);
}

// The autopilot fights through the simulated clock; the same seed gives the same fight.
struct FightOutcome {
    bool won = false;
    std::int64_t frames = 0;
    float health = 0;
};

// Builds its own application, content and hero, so the seed and the level are all that differ
// between runs.
FightOutcome AutopilotFight(std::uint64_t seed, int level) {
    engine::ApplicationOptions options;
    options.seed = seed;
    engine::testing::TestApp app(options);
    RegisterCombatContent();
    HeroStats hero;
    RegisterHeroTemplate("AutoHero", hero);
    engine::SceneManager::RegisterScene("Arena", [level] {
        LevelSetup setup;
        setup.levelNumber = level;
        setup.heroTemplates = {"AutoHero"};
        BuildCombatLevel(setup);
    });
    // The switch is static and would outlast this fight, so it is turned off again below.
    Autopilot::SetEnabled(true);
    app.world().LoadSceneNow("Arena");
    FightOutcome outcome;
    bool over = false;
    const auto token = EnemyWaveSystem::onFightEnded().Subscribe([&](bool won) {
        over = true;
        outcome.won = won;
    });
    // Stops after 18000 frames at the latest, so a fight that never ends fails the check on over
    // instead of hanging the run.
    for (int frame = 0; frame < 60 * 300 && !over; ++frame) app.Frames(1);
    // The handler writes to over and outcome, so it must be gone before this function returns.
    EnemyWaveSystem::onFightEnded().Unsubscribe(token);
    Autopilot::SetEnabled(false);
    outcome.frames = engine::Time::frameCount();
    // Without a hero the health stays at 0.
    if (auto* player = EnemyWaveSystem::Instance()->Player()) outcome.health = player->health()->currentHealth;
    EXPECT_TRUE(over) << "seed " << seed << " level " << level;
    return outcome;
}

TEST(AutopilotTest, ClearsEarlyLevelsAndRepeatsUnderTheSameSeed) {
    const auto first = AutopilotFight(11, 1);
    const auto again = AutopilotFight(11, 1);
    EXPECT_TRUE(first.won);
    // Frames and remaining health are compared exactly, so even a one-frame difference between the
    // two runs is caught.
    EXPECT_EQ(first.frames, again.frames);
    EXPECT_EQ(first.health, again.health);
    EXPECT_TRUE(AutopilotFight(5, 3).won);
}

}  // namespace
