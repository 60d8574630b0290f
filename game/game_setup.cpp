#include "game/game_setup.hpp"

#include "game/front_end_scenes.hpp"
#include "game/level_scenes.hpp"
#include "sdk/core/sdk_setup.hpp"

void RegisterGameContent() {
    Tarvo::RegisterSdkContent();
    RegisterFrontEndScenes();
    RegisterLevelScenes();
}

const char* FirstSceneName() { return "Video"; }
