/*
 * Keeps the current music, the volumes and a bounded history of cues, and forwards requests to an
 * output if one is set. The published instance and the output live in AppState rather than in the
 * component, so an output set before Awake is picked up there and stays set after OnDestroy. Each
 * forward checks for a null output first.
 */
#include "engine/media/sound_manager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/app_state.hpp"

namespace engine {
namespace {
struct SoundManagerState {
    Ref<SoundManager> instance;
    std::shared_ptr<SoundOutput> output;
};
SoundManagerState& State() { return AppState<SoundManagerState>(); }
Ref<SoundManager>& Published() { return State().instance; }

// A long session plays thousands of cues; the recent past is what a test reads.
constexpr std::size_t kHistoryLimit = 256;

float Clamped(float volume) { return std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f); }
}  // namespace

SoundManager* SoundManager::Instance() { return Published().Get(); }

void SoundManager::SetOutput(std::shared_ptr<SoundOutput> output) { State().output = std::move(output); }
SoundOutput* SoundManager::Output() { return State().output.get(); }

void SoundManager::Awake() {
    // The first manager to wake stays published; a later one does not displace it but still sends
    // its volumes to the shared output.
    if (!Published()) Published().Reset(this);
    if (auto* output = Output()) {
        output->SetMusicVolume(musicVolume_);
        output->SetSoundVolume(soundVolume_);
    }
}

void SoundManager::OnDestroy() {
    // A manager that was not the published one leaves the instance and the music alone.
    if (Published().Get() != this) return;
    Published().Reset();
    if (auto* output = Output(); output && !music_.empty()) output->StopMusic();
}

void SoundManager::Record(Cue::Action action, std::string_view name) {
    if (history_.capacity() < kHistoryLimit) history_.reserve(kHistoryLimit);
    // Drops 128 entries at once, so a full history of 256 holds 129 after the next cue and most
    // cues avoid shifting the vector.
    if (history_.size() >= kHistoryLimit) history_.erase(history_.begin(), history_.begin() + kHistoryLimit / 2);
    history_.push_back({action, std::string(name)});
}

void SoundManager::PlayMusic(std::string_view name) {
    // Asking for the music already playing keeps it going, as a music player does.
    if (music_ != name) {
        music_ = name;
        if (auto* output = Output()) output->PlayMusic(name);
    }
    Record(Cue::Action::PlayMusic, name);
}

void SoundManager::StopMusic(std::string_view name) {
    // A stop for music that has since been replaced leaves the new music playing.
    if (music_ == name) {
        music_.clear();
        if (auto* output = Output()) output->StopMusic();
    }
    Record(Cue::Action::StopMusic, name);
}

void SoundManager::PlaySound(std::string_view name) {
    Record(Cue::Action::PlaySound, name);
    if (auto* output = Output()) output->PlaySound(name);
}

void SoundManager::SetMusicVolume(float volume) {
    musicVolume_ = Clamped(volume);
    if (auto* output = Output()) output->SetMusicVolume(musicVolume_);
}

void SoundManager::SetSoundVolume(float volume) {
    soundVolume_ = Clamped(volume);
    if (auto* output = Output()) output->SetSoundVolume(soundVolume_);
}

}  // namespace engine
