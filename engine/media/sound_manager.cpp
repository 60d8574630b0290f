#include "engine/media/sound_manager.hpp"

#include "engine/core/app_state.hpp"

namespace engine {
namespace {
struct SoundManagerState {
    Ref<SoundManager> instance;
};
Ref<SoundManager>& Published() { return AppState<SoundManagerState>().instance; }
}  // namespace

SoundManager* SoundManager::Instance() { return Published().Get(); }

void SoundManager::Awake() {
    if (!Published()) Published().Reset(this);
}

void SoundManager::OnDestroy() {
    if (Published().Get() == this) Published().Reset();
}

void SoundManager::PlayMusic(std::string_view name) {
    // Asking for the music already playing keeps it going, as a music player does.
    if (music_ != name) music_ = name;
    history_.push_back({Cue::Action::PlayMusic, std::string(name)});
}

void SoundManager::StopMusic(std::string_view name) {
    if (music_ == name) music_.clear();
    history_.push_back({Cue::Action::StopMusic, std::string(name)});
}

void SoundManager::PlaySound(std::string_view name) { history_.push_back({Cue::Action::PlaySound, std::string(name)}); }

}  // namespace engine
