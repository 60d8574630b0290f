#include "game/boat_selection_page_handler.hpp"

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "game/front_end_data.hpp"
#include "game/hero_presentation.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "platform/combat/global_player_data.hpp"

using engine::PlayerPrefs;

namespace {
struct HeroSelectionState {
    int countBoat = 0;
    std::optional<std::vector<int>> tempUnlockedCars;
    engine::Ref<BoatSelectionPageHandler> instance;
};

HeroSelectionState& State() { return engine::AppState<HeroSelectionState>(); }

void SetActive(const engine::Ref<engine::Button>& button, bool active) {
    if (button) button->gameObject()->SetActive(active);
}

std::string ListText(const std::vector<int>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}
}  // namespace

int& BoatSelectionPageHandler::countBoat() { return State().countBoat; }
std::optional<std::vector<int>>& BoatSelectionPageHandler::TempUnlockedCars() { return State().tempUnlockedCars; }

BoatSelectionPageHandler* BoatSelectionPageHandler::Instance() {
    auto& published = State().instance;
    if (!published) published.Reset(engine::FindObjectOfType<BoatSelectionPageHandler>());
    return published.Get();
}

void BoatSelectionPageHandler::Awake() {
    engine::Inspector::Register(*this)
        .OperationString("OnClick", [this](const std::string& name) { OnClick(name); })
        .OperationString("OnClickComplete", [this](const std::string& name) { OnClickComplete(name); })
        .Operation("SetCarIndex", [this] { SetCarIndex(); })
        .Operation("BuyCarByCoins", [this] { BuyCarByCoins(); })
        .Operation("UnlockSecondShip", [this] { UnlockSecondShip(); })
        .Operation("WatchVideo", [this] { WatchVideo(); })
        .Operation("UnlockAdShip", [this] { UnlockAdShip(); })
        .Operation("CallDebug", [this] { CallDebug(); })
        .Operation("CheckVideoCounter", [this] { CheckVideoCounter(); })
        .Operation("CallRateUs", [this] { CallRateUs(); })
        .Operation("CloseRateUs", [this] { CloseRateUs(); })
        .Operation("ShowRateUsPopup", [this] { ShowRateUsPopup(); })
        .Field("BTN_RIGHT", InspectedState(&BTN_RIGHT))
        .Field("BTN_LEFT", InspectedState(&BTN_LEFT))
        .Field("WatchVideoBtn", InspectedState(&WatchVideoBtn))
        .Field("WatchVideoAndGetcar", InspectedState(&WatchVideoAndGetcar))
        .Field("OrLabel", InspectedState(&OrLabel))
        .Field("PlayBtn", InspectedState(&PlayBtn))
        .Field("YouTube", InspectedState(&YouTube))
        .Field("BuyCar", InspectedState(&BuyCar))
        .Field("TotalCoins", InspectedText(&TotalCoins))
        .Field("TEXT_WATCHUNLOCK", InspectedText(&TEXT_WATCHUNLOCK))
        .Field("BuyCarTex", InspectedText(&BuyCarTex))
        .Field("HeroName", InspectedText(&HeroName))
        .Field("CarPrice", [this] { return ListText(CarPrice); })
        .Field("HUDPortrait",
               [this] {
                   std::string text = "[";
                   for (std::size_t i = 0; i < HUDPortrait.size(); ++i)
                       text += (i ? ", " : "") + (HUDPortrait[i] ? HUDPortrait[i]->name : std::string("(none)"));
                   return text + "]";
               })
        .Field("countBoat", [] { return std::to_string(countBoat()); })
        .Field("TempUnlockedCars",
               [] { return TempUnlockedCars() ? ListText(*TempUnlockedCars()) : std::string("(none)"); });
}

void BoatSelectionPageHandler::Start() {
    if (!TempUnlockedCars()) TempUnlockedCars().emplace();
    PlayMusicCue(Cues::Music1);
    const int balance = PlayerPrefs::GetInt(Keys::TotalCoins);
    SetText(TotalCoins, std::to_string(balance));
    engine::Debug::Log("Total Coins " + std::to_string(balance));
    CheckVideoCounter();
    PlayerPrefs::SetInt(Keys::WatchVideoAndGetFighter, 0);
    // Takes a credit from the hero browsed last (hero 0 after the application starts).
    WatchVideo();
    countBoat() = PlayerPrefs::GetInt(Keys::CarIndex);
    if (countBoat() < 0 || countBoat() >= kHeroCount) {
        engine::Debug::LogError("CarIndex " + std::to_string(countBoat()) + " names no hero; showing hero 0");
        countBoat() = 0;
    }
    CallDebug();
    if (auto* camera = CameraLerp::Instance()) camera->At_FirstTruck(countBoat());
}

void BoatSelectionPageHandler::LateUpdate() {
    // After the frame's clicks, so an arrow never shows past either end.
    if (countBoat() > kHeroCount - 2) {
        SetActive(BTN_RIGHT, false);
        SetActive(BTN_LEFT, true);
    }
    if (countBoat() <= 0) {
        SetActive(BTN_LEFT, false);
        SetActive(BTN_RIGHT, true);
    }
}

void BoatSelectionPageHandler::OnClick(const std::string& name) { StartRoutine(ClickAfterDelay(name)); }

engine::Routine BoatSelectionPageHandler::ClickAfterDelay(std::string name) {
    co_yield engine::WaitForSeconds{0.05f};
    OnClickComplete(name);
    PlaySoundCue(Cues::ButtonClick);
}

void BoatSelectionPageHandler::OnClickComplete(const std::string& name) {
    if (name == "BTN_RARROW") {
        if (countBoat() <= kHeroCount - 2) {
            ++countBoat();
            BrowseRefresh();
        }
    } else if (name == "BTN_LARROW") {
        if (countBoat() > 0) {
            --countBoat();
            BrowseRefresh();
        }
    } else if (name == "BTN_BACK") {
        engine::Debug::Log("BTN_BACK");
        engine::SceneManager::LoadScene(Scenes::MainMenu);
    } else if (name == "BTN_WATCHVIDEO") {
        engine::Debug::Log("BTN_WATCHVIDEO");
    } else if (name == "BTN_MOREGAMES") {
        engine::Debug::Log("BTN_MOREGAMES");
    }
}

void BoatSelectionPageHandler::BrowseRefresh() {
    if (auto* picture = TexChange1::Instance()) picture->ChangeTex(countBoat());
    SetActive(BTN_RIGHT, true);
    SetActive(BTN_LEFT, true);
    if (auto* camera = CameraLerp::Instance()) camera->At_FirstTruck(countBoat());
    CallDebug();
}

int BoatSelectionPageHandler::PriceOf(int hero) const {
    if (hero >= 0 && static_cast<std::size_t>(hero) < CarPrice.size()) return CarPrice[static_cast<std::size_t>(hero)];
    return kPriceNotForSale;
}

void BoatSelectionPageHandler::CallDebug() {
    const int i = countBoat();
    const int credits = PlayerPrefs::GetInt(Keys::Car(i));
    SetText(TEXT_WATCHUNLOCK, "Watch " + std::to_string(credits) + " Video");
    SetText(BuyCarTex, std::to_string(PriceOf(i)));
    SetText(TotalCoins, std::to_string(PlayerPrefs::GetInt(Keys::TotalCoins)));
    if (i >= 0 && static_cast<std::size_t>(i) < heroNames.size())
        SetText(HeroName, heroNames[static_cast<std::size_t>(i)]);

    const bool unlockedForRun = TempUnlockedCars() && std::find(TempUnlockedCars()->begin(), TempUnlockedCars()->end(),
                                                                i) != TempUnlockedCars()->end();
    if (credits > 0 && unlockedForRun) {
        SetActive(PlayBtn, true);
        SetActive(WatchVideoAndGetcar, false);
        SetActive(WatchVideoBtn, false);
        SetActive(OrLabel, false);
        SetActive(BuyCar, false);
        SetActive(YouTube, false);
        PlayerPrefs::SetInt(Keys::CarIndex, i);
        return;
    }
    if (credits > 0) {
        SetActive(WatchVideoAndGetcar, true);
        SetActive(OrLabel, true);
        SetActive(BuyCar, true);
        SetActive(WatchVideoBtn, false);
        SetActive(PlayBtn, false);
        SetActive(YouTube, false);
        return;
    }
    SetActive(WatchVideoBtn, false);
    SetActive(WatchVideoAndGetcar, false);
    SetActive(OrLabel, false);
    SetActive(BuyCar, false);
    const bool needsChannelVisit = i == 1 && PlayerPrefs::GetInt(Keys::YouTube) == 0;
    SetActive(YouTube, needsChannelVisit);
    SetActive(PlayBtn, !needsChannelVisit);
}

void BoatSelectionPageHandler::CheckVideoCounter() {
    if (PlayerPrefs::HasKey(Keys::SetVideoCounter)) return;
    PlayerPrefs::SetInt(Keys::SetVideoCounter, 1);
    // Every hero, "Car5" included: without it the dearest hero would read 0 credits, and so
    // be owned for free.
    for (int hero = 0; hero < kHeroCount; ++hero)
        PlayerPrefs::SetInt(Keys::Car(hero), kStartingHeroCredits[static_cast<std::size_t>(hero)]);
    PlayerPrefs::SetInt(Keys::CarIndex, 0);
    PlayerPrefs::SetInt(Keys::YouTube, 0);
}

void BoatSelectionPageHandler::WatchVideo() {
    PlaySoundCue(Cues::ButtonClick);
    const std::string key = Keys::Car(countBoat());
    PlayerPrefs::SetInt(key, engine::math::SaturatingAdd(PlayerPrefs::GetInt(key), -1));
    CallDebug();
}

void BoatSelectionPageHandler::BuyCarByCoins() {
    PlaySoundCue(Cues::ButtonClick);
    const int balance = PlayerPrefs::GetInt(Keys::TotalCoins);
    const int price = PriceOf(countBoat());
    if (balance < price) return;
    PlayerPrefs::SetInt(Keys::TotalCoins, balance - price);
    PlayerPrefs::SetInt(Keys::Car(countBoat()), 0);
    CallDebug();
}

void BoatSelectionPageHandler::UnlockSecondShip() {
    PlaySoundCue(Cues::ButtonClick);
    PlayerPrefs::SetInt(Keys::Car(1), 0);
    PlayerPrefs::SetInt(Keys::YouTube, 1);
    CallDebug();
    OpenAddress(PlayerPrefs::GetString(Keys::YouTubeLink), "the video channel page");
}

void BoatSelectionPageHandler::UnlockAdShip() {
    if (!TempUnlockedCars()) TempUnlockedCars().emplace();
    TempUnlockedCars()->push_back(countBoat());
}

void BoatSelectionPageHandler::SetCarIndex() {
    PlaySoundCue(Cues::ButtonClick);
    PlayerPrefs::SetInt(Keys::CarIndex, countBoat());
    const int chosen = PlayerPrefs::GetInt(Keys::CarIndex);
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < HUDPortrait.size())
        combat::GlobalPlayerData::SetPlayerHUDPortrait(HUDPortrait[static_cast<std::size_t>(chosen)]);
    engine::SceneManager::LoadScene(Scenes::LevelSelection);
}

void BoatSelectionPageHandler::CallRateUs() {
    PlayerPrefs::SetInt(Keys::RateCount, 10);
    PlaySoundCue(Cues::ButtonClick);
    OpenAddress(gameStorePage, "the game's store page");
}

void BoatSelectionPageHandler::CloseRateUs() { PlaySoundCue(Cues::ButtonClick); }
