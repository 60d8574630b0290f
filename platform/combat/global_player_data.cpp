#include "platform/combat/global_player_data.hpp"

namespace combat {
namespace {
std::shared_ptr<const engine::Sprite>& Portrait() {
    static std::shared_ptr<const engine::Sprite> portrait;
    return portrait;
}
}  // namespace

const std::shared_ptr<const engine::Sprite>& GlobalPlayerData::PlayerHUDPortrait() { return Portrait(); }

void GlobalPlayerData::SetPlayerHUDPortrait(std::shared_ptr<const engine::Sprite> portrait) {
    Portrait() = std::move(portrait);
}

}  // namespace combat
