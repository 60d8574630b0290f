// The sound manager's output through SDL2_mixer: the clips given at start are the sounds
// it knows; the music loops on a channel of its own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/media/sound_output.hpp"

namespace engine::render {

class MixerOutput final : public SoundOutput {
public:
    // Opens the default audio device; none with `error` set when there is none.
    static std::shared_ptr<MixerOutput> Open(const std::map<std::string, AudioClip, std::less<>>& clips,
                                             std::string& error);
    ~MixerOutput() override;

    void PlayMusic(std::string_view name) override;
    void StopMusic() override;
    void PlaySound(std::string_view name) override;
    void SetMusicVolume(float volume) override;
    void SetSoundVolume(float volume) override;

private:
    struct State;
    explicit MixerOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine::render
