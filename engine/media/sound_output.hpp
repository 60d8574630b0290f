// Where the sound manager's cues are heard. The manager records every call whether or
// not an output is installed; an installed output also plays them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Mono 16-bit samples.
struct AudioClip {
    int sampleRate = 22050;
    std::vector<std::int16_t> samples;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Loops `name` in place of any music playing.
    virtual void PlayMusic(std::string_view name) = 0;
    virtual void StopMusic() = 0;
    virtual void PlaySound(std::string_view name) = 0;
    // 0 (silent) to 1 (full).
    virtual void SetMusicVolume(float volume) = 0;
    virtual void SetSoundVolume(float volume) = 0;
};

}  // namespace engine
