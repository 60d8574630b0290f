// Data the level takes over from the screens before it: the player's HUD portrait.
#pragma once

#include <memory>

#include "engine/ui/sprite.hpp"

namespace combat {

class GlobalPlayerData {
public:
    // The portrait the HUD shows; none keeps the HUD's own placeholder.
    static const std::shared_ptr<const engine::Sprite>& PlayerHUDPortrait();
    static void SetPlayerHUDPortrait(std::shared_ptr<const engine::Sprite> portrait);
};

}  // namespace combat
