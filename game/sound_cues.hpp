// Sound cues by name. Screens may run without the persistent sound manager (a test or a
// scene loaded on its own), so every cue goes through these and is dropped without one.
#pragma once

#include <string_view>

void PlayMusicCue(std::string_view name);
void StopMusicCue(std::string_view name);
void PlaySoundCue(std::string_view name);

// The music and sound volumes the store keeps (full when never set), applied to the
// sound manager; Store...Volume writes one and applies it.
void ApplyStoredVolumes();
void StoreMusicVolume(float volume);
void StoreSoundVolume(float volume);
float StoredMusicVolume();
float StoredSoundVolume();
