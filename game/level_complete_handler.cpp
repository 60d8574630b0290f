#include "game/level_complete_handler.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "platform/combat/ui_manager.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/analytics/analytics_core.hpp"

void LevelCompleteHandler::Awake() {
    engine::Inspector::Register(*this)
        .OperationString("OnClick",
                         "Presses the button NAME (BTN_HOME, BTN_MOREGAMES): its action 0.05 s later, then the click",
                         [this](const std::string& name) { OnClick(name); })
        .OperationString("OnClickComplete", "Runs the button NAME's action at once, without the click",
                         [this](const std::string& name) { OnClickComplete(name); })
        .Field("TotalCoins", "The coin balance label", InspectedText(&TotalCoins))
        .Field("Rewards", "The reward label of the level", InspectedText(&Rewards));
    _UIManager = combat::UIManager::Instance();
    if (_UIManager) {
        _UIManager->CloseMenu("TouchScreenControls");
        _UIManager->CloseMenu("HUD");
    }
}

void LevelCompleteHandler::Start() {
    Progress::CountLevelTowardRating();
    PlaySoundCue(Cues::LevelComplete);

    for (const auto& character : Characters)
        if (character) character->SetActive(false);
    const int hero = Progress::SelectedHero();
    if (hero >= 0 && hero < static_cast<int>(Characters.size()) && Characters[static_cast<std::size_t>(hero)])
        Characters[static_cast<std::size_t>(hero)]->SetActive(true);

    const int r = engine::Random::Range(0, 3);
    int reward = 0;
    if (r < static_cast<int>(RewardVal.size()))
        reward = RewardVal[static_cast<std::size_t>(r)];
    else
        engine::Debug::LogError("LevelCompleteHandler: RewardVal has no entry " + std::to_string(r));
    const int balance = Progress::AddCoins(reward);
    if (Rewards) Rewards->text = std::to_string(reward);
    if (TotalCoins) TotalCoins->text = std::to_string(balance);

    const int level = Progress::CurrentLevel();
    if (level == Progress::UnlockedLevels()) {
        Progress::UnlockNextLevel();
        Tarvo::Core::Modules::Analytics_Core::LevelFinish({"level", std::to_string(level)});
    }

    Tarvo::Core::Modules::Ads_Core::ShowInterstitial();

    Progress::CountRateUs();
    engine::Debug::LogDebug("LevelComplete");
}

void LevelCompleteHandler::OnClick(const std::string& name) { StartRoutine(ClickAfterPause(name)); }

// The name is taken by value because the routine goes on after OnClick has returned. A reference
// could point to a caller's temporary string that is gone after the wait.
engine::Routine LevelCompleteHandler::ClickAfterPause(std::string name) {
    co_yield engine::WaitForSeconds{0.05f};
    OnClickComplete(name);
    PlaySoundCue(Cues::ButtonClick);
}

void LevelCompleteHandler::OnClickComplete(const std::string& name) {
    // Names are matched exactly, and one without a branch here does nothing, so a new button needs
    // its own branch.
    if (name == "BTN_HOME") {
        if (auto* ui = engine::GameObject::Find("UI(Clone)")) engine::GameObject::Destroy(ui);
        engine::Debug::LogDebug("Home");
        engine::SceneManager::LoadScene(Scenes::CharacterSelection);
    } else if (name == "BTN_MOREGAMES") {
        engine::Debug::LogDebug("BTN_MOREGAMES");
    }
}
