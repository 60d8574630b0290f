#include "game/autoplay.hpp"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/behaviour.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "platform/combat/autopilot.hpp"
#include "platform/combat/enemy_wave_system.hpp"

using engine::Inspector;
namespace {

struct AutoplayState {
    std::ostream* output = &std::cout;
    std::optional<std::string> failure;
};

// The heroes worth buying, best first, and the free one to play until then: the sturdiest
// of each (health decides most fights the autopilot loses).
constexpr int kHeroesWorthBuying[] = {4, 5};
constexpr int kSturdiestFreeHero = 1;
constexpr int kHeroCount = 6;

// How long the autoplay looks at a screen before pressing its button.
constexpr float kLookSeconds = 1.0f;
// How long it looks at a level's result before moving on.
constexpr float kResultSeconds = 2.0f;
// A level that lasts longer than this is stuck: the run ends instead of hanging.
constexpr float kLevelTimeLimit = 600.0f;
// Lost attempts allowed in a row before the run gives up.
constexpr int kMaxLossesInARow = 5;

class AutoplayDirector final : public engine::Behaviour {
    ENGINE_COMPONENT("AutoplayDirector")
public:
    int levelsWanted = 3;

protected:
    void Awake() override {
        sceneToken_ =
            engine::SceneManager::sceneLoaded().Subscribe([this](const std::string& scene) { OnScene(scene); });
        fightToken_ = combat::EnemyWaveSystem::onFightEnded().Subscribe([this](bool won) { OnFightEnded(won); });
    }
    void OnDestroy() override {
        engine::SceneManager::sceneLoaded().Unsubscribe(sceneToken_);
        combat::EnemyWaveSystem::onFightEnded().Unsubscribe(fightToken_);
    }
    void Update() override {
        if (inLevel_ && engine::Time::time() - levelStart_ > kLevelTimeLimit) {
            Say("level " + scene_ + " did not end within " + std::to_string(static_cast<int>(kLevelTimeLimit)) +
                " s; stopping");
            engine::AppState<AutoplayState>().failure = scene_ + " did not end";
            inLevel_ = false;
            engine::Application::Quit();
        }
    }

private:
    static void Say(const std::string& line) {
        *engine::AppState<AutoplayState>().output << "autoplay: " << line << std::endl;
    }

    // Presses a screen's button; falls back to the plain scene change when the screen
    // does not offer the operation (so a half-built screen does not stop the run).
    static void Press(const std::string& type, const std::string& operation, const std::optional<std::string>& argument,
                      std::string_view fallbackScene = {}) {
        const auto result = Inspector::Call(type, operation, argument);
        if (result == Inspector::CallResult::Ok) return;
        // A failed call is reported in any case; without a fallback scene nothing else happens.
        Say("cannot call " + type + "." + operation +
            (fallbackScene.empty() ? "" : ", loading the next scene instead"));
        if (!fallbackScene.empty()) engine::SceneManager::LoadScene(fallbackScene);
    }

    static int BrowsedHero() {
        return std::atoi(Inspector::Read("BoatSelectionPageHandler", "countBoat").value_or("-1").c_str());
    }

    // Browses to the best hero the player owns or can buy now, buys it if need be, as a
    // player would with the screen's arrows and offers.
    static void ChooseHero() {
        int wanted = kSturdiestFreeHero;
        for (const int hero : kHeroesWorthBuying) {
            const bool owned = Progress::HeroCredits(hero) <= 0;
            if (owned || Progress::Coins() >= HeroPrice(hero)) {
                wanted = hero;
                break;
            }
        }
        for (int step = 0; step < kHeroCount && BrowsedHero() != wanted; ++step)
            Press("BoatSelectionPageHandler", "OnClickComplete", std::string("BTN_RARROW"));
        if (BrowsedHero() != wanted || Progress::HeroCredits(wanted) <= 0) return;
        Press("BoatSelectionPageHandler", wanted == kSturdiestFreeHero ? "UnlockSecondShip" : "BuyCarByCoins",
              std::nullopt);
        if (Progress::HeroCredits(wanted) <= 0) Say("hero " + std::to_string(wanted) + " unlocked");
    }

    static int HeroPrice(int hero) {
        const auto prices = Inspector::Read("BoatSelectionPageHandler", "CarPrice").value_or("");
        // "[p0, p1, ...]"
        int index = 0;
        for (std::size_t at = prices.find_first_of("0123456789"); at != std::string::npos;
             at = prices.find_first_of("0123456789", prices.find_first_not_of("0123456789", at))) {
            if (index++ == hero) return std::atoi(prices.c_str() + at);
            if (prices.find_first_not_of("0123456789", at) == std::string::npos) break;
        }
        return std::numeric_limits<int>::max();
    }

    // Cancelling first leaves at most one step waiting.
    void After(float seconds, std::function<void()> step) {
        CancelInvoke();
        Invoke(std::move(step), seconds);
    }

    void OnScene(const std::string& scene) {
        scene_ = scene;
        inLevel_ = false;
        CancelInvoke();
        Say("scene " + scene);
        if (scene == Scenes::MainMenu) {
            After(kLookSeconds,
                  [] { Press("MainMenuHandler", "StartGame", std::nullopt, Scenes::CharacterSelection); });
        } else if (scene == Scenes::CharacterSelection) {
            After(kLookSeconds, [] {
                ChooseHero();
                Press("BoatSelectionPageHandler", "SetCarIndex", std::nullopt, Scenes::LevelSelection);
            });
        } else if (scene == Scenes::LevelSelection) {
            After(kLookSeconds, [] {
                const int level = std::clamp(Progress::UnlockedLevels(), 1, kLevelCount);
                Press("levelSelection", "LoadScene", std::to_string(level));
            });
        } else if (scene.rfind("Level", 0) == 0 && engine::SceneManager::HasScene(scene) &&
                   scene != Scenes::LevelSelection) {
            inLevel_ = true;
            levelStart_ = engine::Time::time();
        }
    }

    void OnFightEnded(bool won) {
        if (!inLevel_) return;
        inLevel_ = false;
        const int seconds = static_cast<int>(engine::Time::time() - levelStart_);
        const std::string level = scene_;
        After(kResultSeconds, [this, won, seconds, level] {
            if (won) {
                ++completed_;
                lossesInARow_ = 0;
                Say(level + " complete in " + std::to_string(seconds) + " s: reward " +
                    Inspector::Read("LevelCompleteHandler", "Rewards").value_or("?") + " coins, balance " +
                    std::to_string(Progress::Coins()) + ", levels unlocked " +
                    std::to_string(Progress::UnlockedLevels()));
                if (completed_ >= levelsWanted) {
                    Say("done: " + std::to_string(completed_) + " levels complete");
                    engine::Application::Quit();
                    return;
                }
                Press("LevelCompleteHandler", "OnClick", std::string("BTN_HOME"), Scenes::CharacterSelection);
            } else {
                ++lossesInARow_;
                Say(level + " lost after " + std::to_string(seconds) + " s");
                if (lossesInARow_ >= kMaxLossesInARow) {
                    Say("giving up after " + std::to_string(lossesInARow_) + " defeats in a row");
                    engine::AppState<AutoplayState>().failure =
                        level + " lost " + std::to_string(lossesInARow_) + " times in a row";
                    engine::Application::Quit();
                    return;
                }
                Press("GameOverScrn", "RestartLevel", std::nullopt);
            }
        });
    }

    engine::SubscriptionToken sceneToken_ = 0;
    engine::SubscriptionToken fightToken_ = 0;
    std::string scene_;
    bool inLevel_ = false;
    float levelStart_ = 0;
    int completed_ = 0;
    int lossesInARow_ = 0;
};

}  // namespace

// Keeps only the address of the stream.
void SetAutoplayOutput(std::ostream& out) { engine::AppState<AutoplayState>().output = &out; }

std::optional<std::string> AutoplayFailure() { return engine::AppState<AutoplayState>().failure; }

void EnableAutoplay(int levels) {
    combat::Autopilot::SetEnabled(true);
    engine::GameObject* object = engine::GameObject::Create("Autoplay");
    // The director holds the counts and subscriptions for the whole run, so it must survive scene
    // changes.
    engine::GameObject::DontDestroyOnLoad(object);
    // Zero or a negative number still plays one level. Awake does not read levelsWanted, so
    // setting it after AddComponent is early enough.
    object->AddComponent<AutoplayDirector>()->levelsWanted = std::max(1, levels);
}
