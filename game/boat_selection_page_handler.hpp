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
    engine::Button* BTN_RIGHT = nullptr;
    engine::Button* BTN_LEFT = nullptr;
    engine::GameObject* WatchVideoBtn = nullptr;
    engine::GameObject* WatchVideoAndGetcar = nullptr;
    engine::GameObject* OrLabel = nullptr;
    engine::GameObject* PlayBtn = nullptr;
    engine::GameObject* YouTube = nullptr;
    engine::GameObject* BuyCar = nullptr;
    engine::Text* TotalCoins = nullptr;
    std::vector<int> CarPrice;
    engine::Text* TEXT_WATCHUNLOCK = nullptr;
    engine::Text* BuyCarTex = nullptr;
    engine::Text* HeroName = nullptr;  // name of the browsed hero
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

private:
    engine::Routine ClickAfterDelay(std::string name);
    void BrowseRefresh();
    int PriceOf(int hero) const;
};
