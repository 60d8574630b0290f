#include "engine/media/sound_manager.hpp"

namespace engine {
namespace {
Ref<SoundManager> instance;
}

SoundManager* SoundManager::Instance() { return instance.Get(); }

void SoundManager::Awake() {
    if (!instance) instance.Reset(this);
}

void SoundManager::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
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
