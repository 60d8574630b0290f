/*
 * Makes the game's sounds in code instead of loading audio files. Each sound is a list of notes
 * with a pitch, a start time and a length in seconds, which the synthesizer renders into a clip
 * stored under its cue name. Notes with the same start sound together, and staggered starts make a
 * melody. The music is computed bar by bar, the effects are written out by hand.
 */
#include "game/sound_bank.hpp"

#include <vector>

#include "engine/media/synth.hpp"
#include "game/progress_keys.hpp"

using engine::synth::Note;
using engine::synth::Pitch;
using engine::synth::Wave;

namespace {

// An eight-bar loop at 128 beats a minute: bass on the beat, an arpeggio over it.
engine::AudioClip Music() {
    // One beat lasts 0.46875 seconds, so the loop's 32 beats take 15 seconds.
    constexpr float beat = 60.0f / 128.0f;
    // Semitone offsets, one per bar; the bar loop indexes this array directly, so its length and
    // the loop's count of 8 must change together.
    const int roots[] = {-12, -12, -16, -16, -19, -19, -14, -14};  // A, A, F, F, D, D, G, G
    const int chord[] = {0, 7, 12, 16};
    std::vector<Note> notes;
    for (int bar = 0; bar < 8; ++bar) {
        const int root = roots[bar];
        for (int step = 0; step < 4; ++step) {
            // Counts beats from the start of the loop: bar 2, step 1 is beat 9, at about 4.22
            // seconds.
            const float at = (static_cast<float>(bar) * 4 + static_cast<float>(step)) * beat;
            // The bass plays an octave below the bar's root and lasts 0.9 of a beat, which leaves
            // a short gap before the next one.
            notes.push_back({Pitch(root - 12), at, beat * 0.9f, Wave::Triangle, 0.45f, 0.01f, 0.08f});
            for (int half = 0; half < 2; ++half) {
                // Walks the four chord tones in half beats and starts one tone later in each bar:
                // bar 0 plays 0, 7, 12, 16, bar 1 plays 7, 12, 16, 0. Bars that share a root
                // therefore still differ.
                const int tone = chord[(step * 2 + half + bar) % 4];
                notes.push_back(
                    {Pitch(root + tone), at + static_cast<float>(half) * beat / 2, beat / 2, Wave::Square, 0.08f});
            }
        }
    }
    // Gives the exact length of eight bars of four beats, so that the repeat falls on the beat.
    return engine::synth::Render(notes, 32 * beat);
}

}  // namespace

// The transparent comparator allows lookups by string_view without building a string.
std::map<std::string, engine::AudioClip, std::less<>> MakeGameSounds() {
    std::map<std::string, engine::AudioClip, std::less<>> sounds;
    auto add = [&](std::string_view name, std::vector<Note> notes) {
        // emplace keeps the first entry, so a second sound under a used name would be dropped
        // without notice.
        sounds.emplace(std::string(name), engine::synth::Render(notes));
    };
    sounds.emplace(std::string(Cues::Music1), Music());
    add(Cues::ButtonClick, {{1800, 0, 0.035f, Wave::Sine, 0.5f, 0.001f, 0.03f}});
    // Three notes start together, 0, 4 and 7 semitones above the lowest, and form a major chord.
    add(Cues::Horn, {{Pitch(-24), 0, 0.9f, Wave::Saw, 0.3f, 0.04f, 0.2f},
                     {Pitch(-20), 0, 0.9f, Wave::Saw, 0.25f, 0.04f, 0.2f},
                     {Pitch(-17), 0, 0.9f, Wave::Saw, 0.25f, 0.04f, 0.2f}});
    // Each note starts where the one before ends, at 0, 0.14, 0.28 and 0.42 seconds, and the last
    // is held longer.
    add(Cues::LevelComplete, {{Pitch(3), 0, 0.14f, Wave::Square, 0.25f},
                              {Pitch(7), 0.14f, 0.14f, Wave::Square, 0.25f},
                              {Pitch(10), 0.28f, 0.14f, Wave::Square, 0.25f},
                              {Pitch(15), 0.42f, 0.5f, Wave::Square, 0.3f, 0.005f, 0.3f}});
    add(Cues::ButtonStart, {{Pitch(0), 0, 0.18f, Wave::Square, 0.25f, 0.002f, 0.06f, Pitch(12)}});
    // The combat template's effects.
    add("WaveStart", {{Pitch(-5), 0, 0.15f, Wave::Square, 0.25f}, {Pitch(2), 0.15f, 0.25f, Wave::Square, 0.25f}});
    add("Victory", {{Pitch(0), 0, 0.16f, Wave::Square, 0.25f},
                    {Pitch(4), 0.16f, 0.16f, Wave::Square, 0.25f},
                    {Pitch(7), 0.32f, 0.16f, Wave::Square, 0.25f},
                    {Pitch(12), 0.48f, 0.6f, Wave::Triangle, 0.5f, 0.005f, 0.3f}});
    add("Defeat", {{Pitch(-5), 0, 0.3f, Wave::Triangle, 0.5f},
                   {Pitch(-9), 0.3f, 0.3f, Wave::Triangle, 0.5f},
                   {Pitch(-14), 0.6f, 0.7f, Wave::Triangle, 0.5f, 0.005f, 0.4f, Pitch(-17)}});
    // Both layers start at 0, so the noise burst and the low sine are heard as one blow; the kick
    // is built the same way with longer layers.
    add("Punch",
        {{0, 0, 0.06f, Wave::Noise, 0.5f, 0.001f, 0.05f}, {140, 0, 0.08f, Wave::Sine, 0.6f, 0.001f, 0.06f, 60}});
    add("Kick",
        {{0, 0, 0.08f, Wave::Noise, 0.45f, 0.001f, 0.07f}, {100, 0, 0.12f, Wave::Sine, 0.7f, 0.001f, 0.1f, 40}});
    add("Hit", {{0, 0, 0.05f, Wave::Noise, 0.6f, 0.001f, 0.04f}});
    add("KnockOut", {{300, 0, 0.5f, Wave::Saw, 0.3f, 0.005f, 0.2f, 60}, {0, 0, 0.15f, Wave::Noise, 0.4f}});
    return sounds;
}
