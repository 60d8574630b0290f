/*
 * Settles a finished level as its screen starts: Awake closes the fight's menus, then Start pays a
 * random reward, opens the next level if the newest one was finished, and asks for an
 * interstitial. Balance, progress and counters live in the preference store, and the labels get
 * copies. Buttons come in by name through OnClick, which waits in a routine and passes the name to
 * OnClickComplete, where it is matched to an action.
 */
#include "game/level_complete_handler.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "platform/combat/ui_manager.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/analytics/analytics_core.hpp"

using engine::PlayerPrefs;

namespace {
// Start stops raising the RateUs counter once it has reached this value.
constexpr int kRateUsCap = 50;
}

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
    PlayerPrefs::SetInt(Keys::RateCount, engine::math::SaturatingAdd(PlayerPrefs::GetInt(Keys::RateCount), 1));
    PlaySoundCue(Cues::LevelComplete);

    // Hiding the whole list first means at most one picture is left showing. A stored index
    // outside the list, or an empty slot, shows none.
    for (const auto& character : Characters)
        if (character) character->SetActive(false);
    const int hero = PlayerPrefs::GetInt(Keys::CarIndex);
    if (hero >= 0 && hero < static_cast<int>(Characters.size()) && Characters[static_cast<std::size_t>(hero)])
        Characters[static_cast<std::size_t>(hero)]->SetActive(true);

    // The range is fixed and does not follow the length of RewardVal. A list too short for the
    // draw pays 0 and logs an error, and the rest of Start still runs.
    const int r = engine::Random::Range(0, 3);
    int reward = 0;
    if (r < static_cast<int>(RewardVal.size()))
        reward = RewardVal[static_cast<std::size_t>(r)];
    else
        engine::Debug::LogError("LevelCompleteHandler: RewardVal has no entry " + std::to_string(r));
    // A balance that would pass the largest storable value stays at it instead of wrapping.
    const std::int64_t sum = static_cast<std::int64_t>(PlayerPrefs::GetInt(Keys::TotalCoins)) + reward;
    // A balance of 2147483600 plus 500 is 2147484100 in 64 bits and is stored as 2147483647.
    const int balance = static_cast<int>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
    PlayerPrefs::SetInt(Keys::TotalCoins, balance);
    if (Rewards) Rewards->text = std::to_string(reward);
    if (TotalCoins) TotalCoins->text = std::to_string(balance);

    const int level = PlayerPrefs::GetInt(Keys::CurrentLevel);
    // With four levels unlocked, finishing level 4 raises the count to 5. Finishing level 2 again
    // pays coins but unlocks nothing and sends no LevelFinish event.
    if (level == PlayerPrefs::GetInt(Keys::TotalUnlockLevels)) {
        PlayerPrefs::SetInt(Keys::TotalUnlockLevels,
                            engine::math::SaturatingAdd(PlayerPrefs::GetInt(Keys::TotalUnlockLevels), 1));
        Tarvo::Core::Modules::Analytics_Core::LevelFinish({"level", std::to_string(level)});
    }

    Tarvo::Core::Modules::Ads_Core::ShowInterstitial();

    const int rateUs = PlayerPrefs::GetInt(Keys::RateUs);
    if (rateUs < kRateUsCap) PlayerPrefs::SetInt(Keys::RateUs, rateUs + 1);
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
