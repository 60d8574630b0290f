// The hero selection: browse six heroes, and for the one shown offer Play, the channel
// visit (hero 1) or the locked offer (a rewarded video for this run, or coins).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {
class Button;
class Text;
}  // namespace engine

class BoatSelectionPageHandler final : public engine::Behaviour {
    ENGINE_COMPONENT("BoatSelectionPageHandler")
public:
    std::vector<std::shared_ptr<const engine::Sprite>> HUDPortrait;
    engine::Ref<engine::Button> BTN_RIGHT;
    engine::Ref<engine::Button> BTN_LEFT;
    engine::Ref<engine::GameObject> WatchVideoBtn;
    engine::Ref<engine::GameObject> WatchVideoAndGetcar;
    engine::Ref<engine::GameObject> OrLabel;
    engine::Ref<engine::GameObject> PlayBtn;
    engine::Ref<engine::GameObject> YouTube;
    engine::Ref<engine::GameObject> BuyCar;
    engine::Ref<engine::Text> TotalCoins;
    std::vector<int> CarPrice;
    engine::Ref<engine::Text> TEXT_WATCHUNLOCK;
    engine::Ref<engine::Text> BuyCarTex;
    engine::Ref<engine::Text> HeroName;  // name of the browsed hero
    std::vector<std::string> heroNames;
    std::string gameStorePage;

    // Browse index: the hero shown, 0 to 5. Lives for the run (across scene changes, not
    // beyond the application), never stored.
    static int& countBoat();
    // Heroes a rewarded video made playable for the rest of the run; none before the
    // first start of the screen.
    static std::optional<std::vector<int>>& TempUnlockedCars();

    // The hero selection of the loaded screen, or none; found again after every scene change.
    static BoatSelectionPageHandler* Instance();

    // Runs the name dispatch 0.05 s later, then plays the click.
    void OnClick(const std::string& name);
    void OnClickComplete(const std::string& name);
    void SetCarIndex();
    void BuyCarByCoins();
    void UnlockSecondShip();
    void WatchVideo();
    void UnlockAdShip();
    void CallDebug();
    void CheckVideoCounter();
    void CallRateUs();
    void CloseRateUs();
    void ShowRateUsPopup() {}

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Routine ClickAfterDelay(std::string name);
    void BrowseRefresh();
    int PriceOf(int hero) const;
};
