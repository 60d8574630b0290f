#include "game/level_scenes.hpp"

#include "engine/core/scene.hpp"

void RegisterLevelScenes() { engine::SceneManager::RegisterScene("LevelSelection", [] {}); }
