/*
 * Records each effect in a history kept in the app state, then plays it if a sound manager exists.
 */
#include "platform/combat/global_audio_player.hpp"

#include "engine/core/app_state.hpp"
#include "engine/media/sound_manager.hpp"

namespace combat {
namespace {
// A long autoplay run strikes thousands of times; only the recent past is useful.
constexpr std::size_t kHistoryLimit = 256;

struct AudioPlaysState {
    AudioPlaysState() { plays.reserve(kHistoryLimit); }
    std::vector<std::string> plays;
};

std::vector<std::string>& Plays() { return engine::AppState<AudioPlaysState>().plays; }
}  // namespace

void GlobalAudioPlayer::PlaySFX(std::string_view name) {
    auto& plays = Plays();
    // Drops the older half in one go: 256 entries become 128, so the rest are shifted once in 128
    // plays rather than on each.
    if (plays.size() >= kHistoryLimit) plays.erase(plays.begin(), plays.begin() + kHistoryLimit / 2);
    plays.emplace_back(name);
    if (auto* sound = engine::SoundManager::Instance()) sound->PlaySound(name);
}

const std::vector<std::string>& GlobalAudioPlayer::History() { return Plays(); }
void GlobalAudioPlayer::ClearHistory() { Plays().clear(); }

}  // namespace combat
