// The sound manager: music and sounds played by name. This stand-in has no speakers; it
// keeps what it was asked to play (and the music now playing) for the game and its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.hpp"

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

    void PlayMusic(std::string_view name);
    void StopMusic(std::string_view name);
    void PlaySound(std::string_view name);
    const std::string& CurrentMusic() const { return music_; }
    const std::vector<Cue>& History() const { return history_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string music_;
    std::vector<Cue> history_;
};

}  // namespace engine
