#include "game/main_menu_handler.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/text.hpp"
#include "game/front_end_data.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"

namespace {
// Holds the shared reference behind Instance in the application's state rather than in a static of
// the class.
struct MainMenuState {
    engine::Ref<MainMenuHandler> instance;
};
}  // namespace

// The search runs only while the kept reference is empty. A menu destroyed by a scene change reads
// as gone, so the next call searches again instead of returning a stale pointer. Callers must
// expect null on screens without a menu.
MainMenuHandler* MainMenuHandler::Instance() {
    auto& published = engine::AppState<MainMenuState>().instance;
    if (!published) published.Reset(engine::FindObjectOfType<MainMenuHandler>());
    return published.Get();
}

void MainMenuHandler::Awake() {
    engine::Inspector::Register(*this)
        .Operation("StartGame", "Goes to the hero selection", [this] { StartGame(); })
        .Operation("CallSettingPanel", "Shows the settings panel in place of the title panel",
                   [this] { CallSettingPanel(); })
        .Operation("CallTitlePanel", "Shows the title panel in place of the settings panel",
                   [this] { CallTitlePanel(); })
        .Operation("UpdateCoins", "Shows the stored coin balance on the TotalCoins label", [this] { UpdateCoins(); })
        .Operation("SparkExplosionOn", "Shows the spark effect", [this] { SparkExplosionOn(); })
        .Operation("CallMoreGames", "Opens the maker's developer page on the store", [this] { CallMoreGames(); })
        .Operation("CallRateUs", "Opens the game's own store page", [this] { CallRateUs(); })
        .Operation("CallLeaderBoard", "Leaderboard button: a debug line only", [this] { CallLeaderBoard(); })
        .Operation("CallAchievement", "Achievements button: a debug line only", [this] { CallAchievement(); })
        .Operation("CallWatchVideo", "Watch-video button: a debug line only", [this] { CallWatchVideo(); })
        .Operation("CallFbShare", "Share button: a debug line only", [this] { CallFbShare(); })
        .Field("TitlePanel", "The title panel", InspectedState(&TitlePanel))
        .Field("SettingPanel", "The settings panel", InspectedState(&SettingPanel))
        .Field("SparkExplosion", "The spark effect", InspectedState(&SparkExplosion))
        .Field("TotalCoins", "The coin balance label", InspectedText(&TotalCoins))
        .Field("Currrerntlevel", "The current level label", InspectedText(&Currrerntlevel));
}

void MainMenuHandler::Start() {
    PlayMusicCue(Cues::Music1);
    SetActive(SettingPanel, false);
    SetActive(TitlePanel, true);
    Progress::SetUpStartingCoins();
    Progress::EnsureFirstLevelUnlocked();
    UpdateCoins();
    Invoke([this] { SparkExplosionOn(); }, 0.52f);
}

void MainMenuHandler::StartGame() { engine::SceneManager::LoadScene(Scenes::CharacterSelection); }

// Hides one panel and shows the other; CallTitlePanel is the exact reverse. SetActive skips an
// empty reference, so a screen with just one of the panels still works.
void MainMenuHandler::CallSettingPanel() {
    PlaySoundCue(Cues::ButtonClick);
    SetActive(TitlePanel, false);
    SetActive(SettingPanel, true);
}

void MainMenuHandler::CallTitlePanel() {
    PlaySoundCue(Cues::ButtonClick);
    SetActive(TitlePanel, true);
    SetActive(SettingPanel, false);
}

void MainMenuHandler::UpdateCoins() {
    if (TotalCoins) TotalCoins->text = std::to_string(Progress::Coins());
}

void MainMenuHandler::SparkExplosionOn() { SetActive(SparkExplosion, true); }

// Uses developerPage, unlike the pause panel's button of nearly the same name, which opens the
// game's own page.
void MainMenuHandler::CallMoreGames() {
    PlaySoundCue(Cues::ButtonClick);
    OpenAddress(developerPage, "the maker's developer page");
    engine::Debug::LogDebug("CallMoreGames");
}

void MainMenuHandler::CallRateUs() {
    PlaySoundCue(Cues::ButtonClick);
    OpenAddress(gameStorePage, "the game's store page");
    engine::Debug::LogDebug("CallRateUs");
}

void MainMenuHandler::CallLeaderBoard() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("LeaderBoard");
}

void MainMenuHandler::CallAchievement() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("Achievement");
}

void MainMenuHandler::CallWatchVideo() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("CallWatchVideo");
}

void MainMenuHandler::CallFbShare() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("CallFbShare");
}
