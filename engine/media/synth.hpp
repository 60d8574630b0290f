// A small synthesiser: notes of simple waves with an attack and a release, mixed into one
// clip, so a game can make its sounds in code instead of shipping audio files.
#pragma once

#include <vector>

#include "engine/media/sound_output.hpp"

namespace engine::synth {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Note {
    float frequency = 440;  // Hz; ignored by noise
    float start = 0;        // seconds into the clip
    float duration = 0.1f;  // seconds, release included
    Wave wave = Wave::Sine;
    float gain = 0.5f;  // 0 ... 1
    float attack = 0.005f;
    float release = 0.05f;
    float slideTo = 0;  // frequency reached at the end; 0: steady
};

// As long as the last note (at least `minimumSeconds`), peaks kept within 16 bits.
AudioClip Render(const std::vector<Note>& notes, float minimumSeconds = 0, int sampleRate = 22050);

// The frequency of a note `semitones` above (or below) A4.
float Pitch(int semitones);

}  // namespace engine::synth
