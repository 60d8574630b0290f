// The in-level interface: the resource "UI" (instantiated as "UI(Clone)") with the menus
// "HUD", "TouchScreenControls", "GameOver" and "LevelComplete", and the interface manager
// that shows and closes them by name. A game adds its own content to a menu with
// ExtendMenu before the first level loads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/behaviour.hpp"
#include "engine/ui/text.hpp"
#include "platform/combat/input_manager.hpp"

namespace combat {

class UIManager final : public engine::Behaviour {
    ENGINE_COMPONENT("UIManager")
public:
    // The manager of the loaded level, found again when the remembered one is gone.
    static UIManager* Instance();

    // Shows the named menu; other menus keep their state. Showing "GameOver" first writes
    // the debug line "GameOver" and runs the interstitial request, if one is installed.
    void ShowMenu(std::string_view name);
    void CloseMenu(std::string_view name);
    bool IsMenuShown(std::string_view name) const;
    engine::GameObject* Menu(std::string_view name) const;

    // What showing "GameOver" requests first (the game asks for an interstitial advert).
    static void SetInterstitialRequest(std::function<void()> request);
    // Runs `build` on the named menu each time the resource "UI" is instantiated, after the
    // template's own content. Extensions of one menu run in the order they were added.
    static void ExtendMenu(std::string menuName, std::function<void(engine::GameObject& menu)> build);
    static void ClearMenuExtensions();

protected:
    void Awake() override;
};

// A touch direction button: held while the pointer presses it.
class TouchDirectionButton final : public engine::Behaviour {
    ENGINE_COMPONENT("TouchDirectionButton")
public:
    INPUTACTION direction = INPUTACTION::NONE;

protected:
    void Update() override;
    void OnDisable() override;

private:
    bool held_ = false;
};

// The HUD's wave counter.
class WaveIndicator final : public engine::Behaviour {
    ENGINE_COMPONENT("WaveIndicator")
public:
    engine::Ref<engine::Text> waveLabel;
    engine::Ref<engine::Text> enemiesLabel;

protected:
    void LateUpdate() override;

private:
    int shownState_ = -100;
    int shownLeft_ = -1;
};

// Registers the resource "UI".
void RegisterInterfaceTemplate();

}  // namespace combat
