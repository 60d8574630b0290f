#include "game/game_setup.hpp"

#include "engine/core/scene.hpp"

void RegisterGameContent() {
    engine::SceneManager::RegisterScene("Boot", [] {});
}

const char* FirstSceneName() { return "Boot"; }
