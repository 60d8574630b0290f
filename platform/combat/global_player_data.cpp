/*
 * Keeps one portrait in the app state, null until set; the getter returns a reference to the
 * stored pointer, so a later set shows through it.
 */
#include "platform/combat/global_player_data.hpp"

#include "engine/core/app_state.hpp"

namespace combat {
namespace {
struct PortraitState {
    std::shared_ptr<const engine::Sprite> portrait;
};

std::shared_ptr<const engine::Sprite>& Portrait() { return engine::AppState<PortraitState>().portrait; }
}  // namespace

const std::shared_ptr<const engine::Sprite>& GlobalPlayerData::PlayerHUDPortrait() { return Portrait(); }

void GlobalPlayerData::SetPlayerHUDPortrait(std::shared_ptr<const engine::Sprite> portrait) {
    Portrait() = std::move(portrait);
}

}  // namespace combat
