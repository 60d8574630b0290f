#include "game/boat_selection_page_handler.hpp"

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "game/device_controls.hpp"
#include "game/front_end_data.hpp"
#include "game/hero_presentation.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "platform/combat/global_player_data.hpp"

namespace {
// Kept outside the component so that the browsed hero and the heroes unlocked for this run outlast
// a reload of the screen.
struct HeroSelectionState {
    int countBoat = 0;
    // Empty until the screen first starts or a hero is unlocked for the run; an existing list is
    // kept when the screen starts again.
    std::optional<std::vector<int>> tempUnlockedCars;
    engine::Ref<BoatSelectionPageHandler> instance;
};

HeroSelectionState& State() { return engine::AppState<HeroSelectionState>(); }

void SetActive(const engine::Ref<engine::Button>& button, bool active) {
    if (button) button->gameObject()->SetActive(active);
}

// Gives "[0, 3]" for the values 0 and 3, and "[]" for an empty list.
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
    // Searches only while the kept reference is empty, then keeps what it found.
    if (!published) published.Reset(engine::FindObjectOfType<BoatSelectionPageHandler>());
    return published.Get();
}

void BoatSelectionPageHandler::Awake() {
    // The operation names are a contract with callers that use strings. Autoplay calls
    // "SetCarIndex" by name, and if that were renamed it would fall back to loading the level
    // selection without choosing a hero.
    engine::Inspector::Register(*this)
        .OperationString(
            "OnClick",
            "Presses the button NAME (BTN_RARROW, BTN_LARROW, BTN_BACK, ...): its action 0.05 s later, then the click",
            [this](const std::string& name) { OnClick(name); })
        .OperationString("OnClickComplete", "Runs the button NAME's action at once, without the click",
                         [this](const std::string& name) { OnClickComplete(name); })
        .Operation("SetCarIndex", "Play: chooses the browsed hero and goes to the level selection",
                   [this] { SetCarIndex(); })
        .Operation("BuyCarByCoins", "Buys the browsed hero with coins when the balance allows",
                   [this] { BuyCarByCoins(); })
        .Operation("UnlockSecondShip", "The channel button of hero 1", [this] { UnlockSecondShip(); })
        .Operation("WatchVideo", "Takes one video credit from the browsed hero", [this] { WatchVideo(); })
        .Operation("UnlockAdShip", "Makes the browsed hero playable for this run, as a rewarded video does",
                   [this] { UnlockAdShip(); })
        .Operation("CallDebug", "Refreshes every label and offer of the browsed hero", [this] { CallDebug(); })
        .Operation("CheckVideoCounter", "Sets up the heroes' video counters when they are missing",
                   [this] { CheckVideoCounter(); })
        .Operation("CallRateUs", "Rate button: opens the game's own store page", [this] { CallRateUs(); })
        .Operation("CloseRateUs", "Closes the rate prompt (a click only)", [this] { CloseRateUs(); })
        .Operation("ShowRateUsPopup", "Does nothing", [this] { ShowRateUsPopup(); })
        .Field("BTN_RIGHT", "The next-hero arrow", InspectedState(&BTN_RIGHT))
        .Field("BTN_LEFT", "The previous-hero arrow", InspectedState(&BTN_LEFT))
        .Field("WatchVideoBtn", "The video button", InspectedState(&WatchVideoBtn))
        .Field("WatchVideoAndGetcar", "The offer to watch a video and play the locked hero",
               InspectedState(&WatchVideoAndGetcar))
        .Field("OrLabel", "The \"or\" between the two offers", InspectedState(&OrLabel))
        .Field("PlayBtn", "The Play button", InspectedState(&PlayBtn))
        .Field("YouTube", "The channel button (hero 1)", InspectedState(&YouTube))
        .Field("BuyCar", "The offer to buy the locked hero with coins", InspectedState(&BuyCar))
        .Field("TotalCoins", "The coin balance label", InspectedText(&TotalCoins))
        .Field("TEXT_WATCHUNLOCK", "The videos still to watch for the browsed hero", InspectedText(&TEXT_WATCHUNLOCK))
        .Field("BuyCarTex", "The price label of the browsed hero", InspectedText(&BuyCarTex))
        .Field("HeroName", "The name of the browsed hero", InspectedText(&HeroName))
        .Field("CarPrice", "The price of each hero, as [p0, p1, ...]", [this] { return ListText(CarPrice); })
        .Field("HUDPortrait", "The portrait picture of each hero, as [name, ...]",
               [this] {
                   std::string text = "[";
                   // A hero without a portrait keeps its place as "(none)", so positions in the
                   // text still match hero indices.
                   for (std::size_t i = 0; i < HUDPortrait.size(); ++i)
                       text += (i ? ", " : "") + (HUDPortrait[i] ? HUDPortrait[i]->name : std::string("(none)"));
                   return text + "]";
               })
        .Field("countBoat", "The index of the browsed hero, 0 to 5", [] { return std::to_string(countBoat()); })
        .Field("TempUnlockedCars", "The heroes a rewarded video made playable for this run, as [i, ...]",
               [] { return TempUnlockedCars() ? ListText(*TempUnlockedCars()) : std::string("(none)"); });
}

void BoatSelectionPageHandler::Start() {
    if (!TempUnlockedCars()) TempUnlockedCars().emplace();
    PlayMusicCue(Cues::Music1);
    const int balance = Progress::Coins();
    SetText(TotalCoins, std::to_string(balance));
    engine::Debug::LogDebug("Total Coins " + std::to_string(balance));
    CheckVideoCounter();
    Progress::ClearVideoFighterOffer();
    // Takes a credit from the hero browsed last (hero 0 after the application starts).
    WatchVideo();
    countBoat() = Progress::SelectedHero();
    if (countBoat() < 0 || countBoat() >= kHeroCount) {
        engine::Debug::LogError("CarIndex " + std::to_string(countBoat()) + " names no hero; showing hero 0");
        countBoat() = 0;
    }
    CallDebug();
    if (auto* camera = CameraLerp::Instance()) camera->At_FirstTruck(countBoat());
    // A remote needs Left and Right to reach every button; elsewhere they browse heroes,
    // unless they move between the two offers side by side.
    if (auto* events = engine::EventSystem::current(); events && ControlsOfDevice() != DeviceControls::Remote)
        events->onNavigate = [this, events](int dx, int dy) {
            if (dx == 0 || dy != 0) return false;
            auto* selected = events->currentSelectedGameObject();
            const auto* from = selected ? selected->GetComponent<engine::Selectable>() : nullptr;
            const auto* next = engine::EventSystem::Navigate(from, dx, 0);
            const bool toOffer = next && next != BTN_LEFT.Get() && next != BTN_RIGHT.Get();
            if (toOffer && from) return false;
            OnClick(dx > 0 ? "BTN_RARROW" : "BTN_LARROW");
            return true;
        };
}

// The hook reads this screen; an event system that outlives it must not call it.
void BoatSelectionPageHandler::OnDestroy() {
    if (auto* events = engine::EventSystem::current()) events->onNavigate = nullptr;
}

void BoatSelectionPageHandler::LateUpdate() {
    // After the frame's clicks, so an arrow never shows past either end.
    if (countBoat() > kHeroCount - 2) {
        // BrowseRefresh shows both arrows, and this hides the one at the end. With six heroes the
        // test is true only from index 5.
        SetActive(BTN_RIGHT, false);
        SetActive(BTN_LEFT, true);
    }
    if (countBoat() <= 0) {
        SetActive(BTN_LEFT, false);
        SetActive(BTN_RIGHT, true);
    }
}

void BoatSelectionPageHandler::OnClick(const std::string& name) { StartRoutine(ClickAfterDelay(name)); }

// The name is taken by value because the routine resumes after the caller's string may be gone;
// the key handler passes a temporary.
engine::Routine BoatSelectionPageHandler::ClickAfterDelay(std::string name) {
    co_yield engine::WaitForSeconds{0.05f};
    // The limits are checked now and not at the click, so several quick clicks cannot push the
    // index past either end.
    OnClickComplete(name);
    PlaySoundCue(Cues::ButtonClick);
}

void BoatSelectionPageHandler::OnClickComplete(const std::string& name) {
    if (name == "BTN_RARROW") {
        // With six heroes, index 4 may still move to 5, and 5 stays where it is.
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
        engine::Debug::LogDebug("BTN_BACK");
        engine::SceneManager::LoadScene(Scenes::MainMenu);
    } else if (name == "BTN_WATCHVIDEO") {
        engine::Debug::LogDebug("BTN_WATCHVIDEO");
    } else if (name == "BTN_MOREGAMES") {
        engine::Debug::LogDebug("BTN_MOREGAMES");
    }
}

// Call after countBoat has changed: the picture, camera and labels all read the new index. The
// picture and camera are skipped when the scene has none.
void BoatSelectionPageHandler::BrowseRefresh() {
    if (auto* picture = TexChange1::Instance()) picture->ChangeTex(countBoat());
    SetActive(BTN_RIGHT, true);
    SetActive(BTN_LEFT, true);
    if (auto* camera = CameraLerp::Instance()) camera->At_FirstTruck(countBoat());
    CallDebug();
}

int BoatSelectionPageHandler::PriceOf(int hero) const {
    if (hero >= 0 && static_cast<std::size_t>(hero) < CarPrice.size()) return CarPrice[static_cast<std::size_t>(hero)];
    // Covers a price list shorter than the number of heroes as well as a bad index.
    return kPriceNotForSale;
}

void BoatSelectionPageHandler::CallDebug() {
    const int i = countBoat();
    const int credits = Progress::HeroCredits(i);
    SetText(TEXT_WATCHUNLOCK, "Watch " + std::to_string(credits) + " Video");
    SetText(BuyCarTex, std::to_string(PriceOf(i)));
    SetText(TotalCoins, std::to_string(Progress::Coins()));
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
        Progress::SelectHero(i);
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
    const bool needsChannelVisit = i == 1 && !Progress::ChannelVisited();
    SetActive(YouTube, needsChannelVisit);
    SetActive(PlayBtn, !needsChannelVisit);
}

void BoatSelectionPageHandler::CheckVideoCounter() { Progress::SetUpHeroCredits(); }

void BoatSelectionPageHandler::WatchVideo() {
    PlaySoundCue(Cues::ButtonClick);
    Progress::SpendHeroCredit(countBoat());
    CallDebug();
}

void BoatSelectionPageHandler::BuyCarByCoins() {
    PlaySoundCue(Cues::ButtonClick);
    const int balance = Progress::Coins();
    const int price = PriceOf(countBoat());
    if (balance < price) return;
    Progress::SetCoins(balance - price);
    Progress::SetHeroCredits(countBoat(), 0);
    CallDebug();
}

void BoatSelectionPageHandler::UnlockSecondShip() {
    PlaySoundCue(Cues::ButtonClick);
    Progress::SetHeroCredits(1, 0);
    Progress::SetChannelVisited(true);
    CallDebug();
    OpenAddress(Progress::ChannelLink(), "the video channel page");
}

void BoatSelectionPageHandler::UnlockAdShip() {
    if (!TempUnlockedCars()) TempUnlockedCars().emplace();
    // Leaves the stored credits alone, so the unlock ends with the run. A repeated entry does no
    // harm, as the list is only searched. The buttons change at the next CallDebug.
    TempUnlockedCars()->push_back(countBoat());
}

void BoatSelectionPageHandler::SetCarIndex() {
    PlaySoundCue(Cues::ButtonClick);
    Progress::SelectHero(countBoat());
    const int chosen = Progress::SelectedHero();
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < HUDPortrait.size())
        combat::GlobalPlayerData::SetPlayerHUDPortrait(HUDPortrait[static_cast<std::size_t>(chosen)]);
    engine::SceneManager::LoadScene(Scenes::LevelSelection);
}

void BoatSelectionPageHandler::CallRateUs() {
    Progress::SetRateCount(10);
    PlaySoundCue(Cues::ButtonClick);
    OpenAddress(gameStorePage, "the game's store page");
}

void BoatSelectionPageHandler::CloseRateUs() { PlaySoundCue(Cues::ButtonClick); }
