#include "game/front_end_scenes.hpp"

#include "engine/core/scene.hpp"

void RegisterFrontEndScenes() { engine::SceneManager::RegisterScene("Video", [] {}); }
