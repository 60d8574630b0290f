/*
 * Plays named clips through SDL_mixer. Open starts SDL's audio, opens the device and has each clip
 * decoded into a chunk, so that playing later is a lookup in Find and a channel call. Channel 0
 * carries the music and channels 1 to 15 the sounds, which keeps their volumes apart. State owns
 * the chunks and the device, and its destructor undoes as much of the start as had succeeded.
 */
#include "engine/render/mixer_output.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/log.hpp"

namespace engine::render {
namespace {

constexpr int kMusicChannel = 0;
constexpr int kChannels = 16;

void Append(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    // Writes the lowest byte first, as WAV requires: 44100 (0xAC44) in four bytes becomes 44 AC 00
    // 00.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The clip as a WAV file in memory, which the mixer converts to the device's format.
std::vector<std::uint8_t> WavFile(const AudioClip& clip) {
    const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    const auto tag = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    tag("RIFF");
    // The RIFF size leaves out the first eight bytes, so it is 36 bytes of the 44-byte header plus
    // the samples.
    Append(out, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    Append(out, 16, 4);
    Append(out, 1, 2);  // PCM
    Append(out, 1, 2);  // mono
    Append(out, static_cast<std::uint32_t>(clip.sampleRate), 4);
    // Bytes per second, with one channel of two-byte samples: 88200 for a rate of 44100. The next
    // field is the size of one such sample frame.
    Append(out, static_cast<std::uint32_t>(clip.sampleRate) * 2, 4);
    Append(out, 2, 2);
    Append(out, 16, 2);
    tag("data");
    Append(out, dataBytes, 4);
    for (const std::int16_t sample : clip.samples) Append(out, static_cast<std::uint16_t>(sample), 2);
    return out;
}

int MixerVolume(float volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }

}  // namespace

struct MixerOutput::State {
    bool audioStarted = false;
    bool deviceOpen = false;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks;
    std::set<std::string, std::less<>> reportedMissing;
    float soundVolume = 1;

    ~State() {
        // Playback stops before the chunks are freed, since a playing channel reads their samples.
        // The flags let this run after a start that failed halfway.
        if (deviceOpen) Mix_HaltChannel(-1);
        for (auto& [name, chunk] : chunks) Mix_FreeChunk(chunk);
        if (deviceOpen) Mix_CloseAudio();
        if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Mix_Chunk* Find(std::string_view name) {
        if (const auto it = chunks.find(name); it != chunks.end()) return it->second;
        // The insertion succeeds only the first time, so a missing cue is logged once per name.
        if (reportedMissing.emplace(name).second) Debug::Log("No sound made for the cue '" + std::string(name) + "'");
        return nullptr;
    }
};

MixerOutput::MixerOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

MixerOutput::~MixerOutput() = default;

std::shared_ptr<MixerOutput> MixerOutput::Open(const std::map<std::string, AudioClip, std::less<>>& clips,
                                               std::string& error) {
    SDL_SetMainReady();
    auto state = std::make_unique<State>();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        return nullptr;
    }
    state->audioStarted = true;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = std::string("cannot open the audio device: ") + Mix_GetError();
        return nullptr;
    }
    state->deviceOpen = true;
    Mix_AllocateChannels(kChannels);
    // Reserving channel 0 keeps PlaySound's search for a free channel from taking it.
    Mix_ReserveChannels(1);  // the music's
    for (const auto& [name, clip] : clips) {
        const auto wav = WavFile(clip);
        // The mixer decodes into memory of its own during this call, so `wav` may go at the end of
        // the iteration. The final 1 makes it close the stream.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
        if (!chunk) {
            error = "cannot prepare the sound '" + name + "': " + Mix_GetError();
            return nullptr;
        }
        state->chunks.emplace(name, chunk);
    }
    return std::shared_ptr<MixerOutput>(new MixerOutput(std::move(state)));
}

// The old track stops before the lookup, so an unknown name leaves silence. The loop count -1
// repeats the clip without end.
void MixerOutput::PlayMusic(std::string_view name) {
    Mix_HaltChannel(kMusicChannel);
    if (Mix_Chunk* chunk = state_->Find(name)) Mix_PlayChannel(kMusicChannel, chunk, -1);
}

void MixerOutput::StopMusic() { Mix_HaltChannel(kMusicChannel); }

void MixerOutput::PlaySound(std::string_view name) {
    // Muted sounds take no channel and do not log a missing cue.
    if (state_->soundVolume <= 0) return;
    if (Mix_Chunk* chunk = state_->Find(name)) Mix_PlayChannel(-1, chunk, 0);
}

void MixerOutput::SetMusicVolume(float volume) { Mix_Volume(kMusicChannel, MixerVolume(volume)); }

void MixerOutput::SetSoundVolume(float volume) {
    state_->soundVolume = volume;
    for (int channel = kMusicChannel + 1; channel < kChannels; ++channel) Mix_Volume(channel, MixerVolume(volume));
}

}  // namespace engine::render
