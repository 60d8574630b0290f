#include "game/sound_cues.hpp"

#include "engine/media/sound_manager.hpp"
#include "game/progress.hpp"

void PlayMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlayMusic(name);
}

void StopMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->StopMusic(name);
}

void PlaySoundCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlaySound(name);
}

float StoredMusicVolume() { return Progress::MusicVolume(); }
float StoredSoundVolume() { return Progress::SoundVolume(); }

void ApplyStoredVolumes() {
    if (auto* sound = engine::SoundManager::Instance()) {
        sound->SetMusicVolume(StoredMusicVolume());
        sound->SetSoundVolume(StoredSoundVolume());
    }
}

void StoreMusicVolume(float volume) {
    Progress::SetMusicVolume(volume);
    ApplyStoredVolumes();
}

void StoreSoundVolume(float volume) {
    Progress::SetSoundVolume(volume);
    ApplyStoredVolumes();
}
