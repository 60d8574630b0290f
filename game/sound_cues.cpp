#include "game/sound_cues.hpp"

#include "engine/media/sound_manager.hpp"

void PlayMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlayMusic(name);
}

void StopMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->StopMusic(name);
}

void PlaySoundCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlaySound(name);
}
