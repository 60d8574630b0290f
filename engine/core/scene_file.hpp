// Scenes saved as files carry this extension ("Scenes/MainMenu.scene"); without it the
// file name is the scene's name.
#pragma once

#include <string_view>

namespace engine {

inline constexpr std::string_view kSceneFileExtension = "scene";

}  // namespace engine
