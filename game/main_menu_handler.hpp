// The main menu: the coin balance, the title and settings panels, the way into the game
// and the store links. Grants the starting coins once per installation.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"

namespace engine {
class Text;
}

class MainMenuHandler final : public engine::Behaviour {
    ENGINE_COMPONENT("MainMenuHandler")
public:
    engine::Ref<engine::GameObject> TitlePanel;
    engine::Ref<engine::GameObject> SettingPanel;
    engine::Ref<engine::GameObject> SparkExplosion;
    engine::Ref<engine::Text> TotalCoins;
    engine::Ref<engine::Text> Currrerntlevel;
    std::string gameStorePage;  // the game's own page on the store
    std::string developerPage;  // the maker's developer page on the store

    // The main menu of the loaded screen, or none; found again after every scene change.
    static MainMenuHandler* Instance();

    void StartGame();
    void CallSettingPanel();
    void CallTitlePanel();
    void UpdateCoins();
    void SparkExplosionOn();
    void CallMoreGames();
    void CallRateUs();
    void CallLeaderBoard();
    void CallAchievement();
    void CallWatchVideo();
    void CallFbShare();

protected:
    void Awake() override;
    void Start() override;
};
