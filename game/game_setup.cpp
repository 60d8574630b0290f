#include "game/game_setup.hpp"

#include "game/front_end_scenes.hpp"
#include "game/level_scenes.hpp"

void RegisterGameContent() {
    RegisterFrontEndScenes();
    RegisterLevelScenes();
}

const char* FirstSceneName() { return "Video"; }
