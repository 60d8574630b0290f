// The sound manager: music and sounds played by name. It keeps what it was asked to play
// (and the music now playing) for the game and its tests, and passes it on to the
// application's sound output when one is installed (headless and muted runs have none).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/media/sound_output.hpp"

namespace engine {

class SoundManager final : public Behaviour {
    ENGINE_COMPONENT("SoundManager")
public:
    struct Cue {
        enum class Action { PlayMusic, StopMusic, PlaySound } action;
        std::string name;
    };

    // The live sound manager, if one exists.
    static SoundManager* Instance();
    // What this application's sound managers play through; none: nothing is heard.
    static void SetOutput(std::shared_ptr<SoundOutput> output);
    static SoundOutput* Output();

    void PlayMusic(std::string_view name);
    void StopMusic(std::string_view name);
    void PlaySound(std::string_view name);
    const std::string& CurrentMusic() const { return music_; }
    // The recent cues, oldest first (the older half is dropped past a few hundred).
    const std::vector<Cue>& History() const { return history_; }

    // Clamped to 0 (silent) ... 1 (full).
    void SetMusicVolume(float volume);
    void SetSoundVolume(float volume);
    float musicVolume() const { return musicVolume_; }
    float soundVolume() const { return soundVolume_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Record(Cue::Action action, std::string_view name);

    std::string music_;
    std::vector<Cue> history_;
    float musicVolume_ = 1;
    float soundVolume_ = 1;
};

}  // namespace engine
