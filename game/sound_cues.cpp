/*
 * Plays cues through the sound manager when there is one, and keeps both volumes in the preference
 * store. Storing a volume clamps and saves it, then sends both saved volumes to the manager, so
 * the manager is set from what the store holds.
 */
#include "game/sound_cues.hpp"

#include <algorithm>
#include <cmath>

#include "engine/media/sound_manager.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/progress_keys.hpp"

namespace {
float StoredVolume(std::string_view key) {
    if (!engine::PlayerPrefs::HasKey(key)) return 1.0f;
    const float volume = engine::PlayerPrefs::GetFloat(key);
    // NaN is sorted out first because std::clamp gives no usable result for it. A saved 1.7 reads
    // as 1 and a saved -0.2 as 0.
    return std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}
}  // namespace

void PlayMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlayMusic(name);
}

void StopMusicCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->StopMusic(name);
}

void PlaySoundCue(std::string_view name) {
    if (auto* sound = engine::SoundManager::Instance()) sound->PlaySound(name);
}

float StoredMusicVolume() { return StoredVolume(Keys::SetMusicVolume); }
float StoredSoundVolume() { return StoredVolume(Keys::SetSoundVolume); }

void ApplyStoredVolumes() {
    if (auto* sound = engine::SoundManager::Instance()) {
        sound->SetMusicVolume(StoredMusicVolume());
        sound->SetSoundVolume(StoredSoundVolume());
    }
}

void StoreMusicVolume(float volume) {
    engine::PlayerPrefs::SetFloat(Keys::SetMusicVolume, std::clamp(volume, 0.0f, 1.0f));
    // The value is saved by now, so the setting is kept even when no sound manager is there to
    // apply it.
    ApplyStoredVolumes();
}

void StoreSoundVolume(float volume) {
    engine::PlayerPrefs::SetFloat(Keys::SetSoundVolume, std::clamp(volume, 0.0f, 1.0f));
    ApplyStoredVolumes();
}
