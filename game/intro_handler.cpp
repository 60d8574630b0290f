/*
 * Loads the main menu three seconds after this component starts, through the same LateCall that
 * the inspector can run without the wait.
 */
#include "game/intro_handler.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/scene.hpp"
#include "game/progress_keys.hpp"

void IntroHandler::Awake() {
    engine::Inspector::Register(*this).Operation("LateCall", "Leaves the maker's card for the main menu",
                                                 [this] { LateCall(); });
}

void IntroHandler::Start() {
    Invoke([this] { LateCall(); }, 3);
}

void IntroHandler::LateCall() { engine::SceneManager::LoadScene(Scenes::MainMenu); }
