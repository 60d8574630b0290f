/*
 * Renders notes into a mono 16-bit clip. Render sizes a float buffer by the latest note end, adds
 * each note as gain times envelope times oscillator, then squashes the sum with tanh: a sum of 1.0
 * becomes 24371, and none goes beyond 32000 either way. The noise state runs on from note to note,
 * so reordering noise notes changes their samples.
 */
#include "engine/media/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine::synth {
namespace {

float Oscillator(Wave wave, double phase, std::uint32_t& noise) {
    // Phase counts whole cycles, not radians; only its fraction selects the point on the wave.
    const double cycle = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return static_cast<float>(std::sin(2 * std::numbers::pi * cycle));
        case Wave::Square:
            return cycle < 0.5 ? 1.0f : -1.0f;
        case Wave::Triangle:
            // Rises from -1 at cycle 0 to 1 at 0.5, then falls, passing 0 at 0.75.
            return static_cast<float>(cycle < 0.5 ? 4 * cycle - 1 : 3 - 4 * cycle);
        case Wave::Saw:
            return static_cast<float>(2 * cycle - 1);
        case Wave::Noise:
            noise = noise * 1664525u + 1013904223u;  // the same noise every run
            // The top 24 bits fit a float exactly and map to -1 up to just under 1.
            return static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return 0;
}

float Envelope(const Note& note, float t) {
    // The floor of 0.1 ms avoids dividing by zero when attack or release is 0.
    const float attack = std::max(note.attack, 1e-4f), release = std::max(note.release, 1e-4f);
    float level = std::min(1.0f, t / attack);
    const float untilEnd = note.duration - t;
    // Taking the lower of the two ramps lets them overlap: with duration 0.04, attack 0.005 and
    // release 0.05, the level peaks near 0.7.
    if (untilEnd < release) level = std::min(level, std::max(0.0f, untilEnd / release));
    return level;
}

}  // namespace

// Twelve semitones double the frequency: 12 gives 880 Hz, -12 gives 220 Hz.
float Pitch(int semitones) { return 440.0f * std::pow(2.0f, static_cast<float>(semitones) / 12.0f); }

AudioClip Render(const std::vector<Note>& notes, float minimumSeconds, int sampleRate) {
    AudioClip clip;
    clip.sampleRate = sampleRate;
    float seconds = std::max(0.0f, minimumSeconds);
    for (const auto& note : notes) seconds = std::max(seconds, note.start + note.duration);
    std::vector<float> mix(static_cast<std::size_t>(std::ceil(seconds * static_cast<float>(sampleRate))), 0.0f);
    std::uint32_t noise = 0x2545F491u;
    for (const auto& note : notes) {
        const auto first = static_cast<std::size_t>(std::max(0.0f, note.start) * static_cast<float>(sampleRate));
        const auto count = static_cast<std::size_t>(std::max(0.0f, note.duration) * static_cast<float>(sampleRate));
        double phase = 0;
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(sampleRate);
            const float along = note.duration > 0 ? t / note.duration : 0;
            const float frequency =
                note.slideTo > 0 ? note.frequency + (note.slideTo - note.frequency) * along : note.frequency;
            mix[first + i] += note.gain * Envelope(note, t) * Oscillator(note.wave, phase, noise);
            // Adding up phase step by step keeps the wave continuous while a slide changes the
            // frequency.
            phase += frequency / static_cast<float>(sampleRate);
        }
    }
    clip.samples.reserve(mix.size());
    // A soft limit: chords add up without wrapping around.
    for (const float sample : mix)
        clip.samples.push_back(static_cast<std::int16_t>(std::lround(std::tanh(sample) * 32000.0f)));
    return clip;
}

}  // namespace engine::synth
