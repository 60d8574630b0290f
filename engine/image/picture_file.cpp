#include "engine/image/picture_file.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/time.hpp"

namespace engine {
namespace {

using Outcome = std::variant<std::shared_ptr<const Texture>, std::string>;

// A picture whose header claims more than this is refused before it is decoded: a small
// file can name a size whose pixels would not fit in memory.
constexpr std::uint64_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 16u << 20;

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Width and height from a PNG, GIF or JPEG header; none for anything else (SDL_image judges).
std::optional<std::pair<std::uint64_t, std::uint64_t>> DeclaredSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(64 * 1024);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto* bytes = head.data();
    if (head.size() >= 24 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return std::make_pair(BigEndian(bytes + 16, 4), BigEndian(bytes + 20, 4));
    if (head.size() >= 10 && std::memcmp(bytes, "GIF8", 4) == 0)
        return std::make_pair(bytes[6] | bytes[7] << 8, bytes[8] | bytes[9] << 8);
    if (head.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    for (std::size_t at = 2; at + 9 < head.size();) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const unsigned char marker = bytes[at + 1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return std::make_pair(BigEndian(bytes + at + 7, 2), BigEndian(bytes + at + 5, 2));
        at += 2 + BigEndian(bytes + at + 2, 2);
    }
    return std::nullopt;
}

Outcome Decode(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return "No picture file at " + file.string();
    if (const auto size = DeclaredSize(file);
        size && (size->first > kMaxSide || size->second > kMaxSide || size->first * size->second > kMaxPixels))
        return "The picture " + file.string() + " is too large: " + std::to_string(size->first) + "x" +
               std::to_string(size->second) + " pixels";
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return "Cannot read the picture " + file.string() + ": " + IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return "Cannot read the picture " + file.string() + ": " + SDL_GetError();
    auto texture = std::make_shared<Texture>();
    texture->name = file.string();
    texture->width = rgba->w;
    texture->height = rgba->h;
    texture->pixels.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h));
    for (int row = 0; row < rgba->h; ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(rgba->pixels) +
                                                                  static_cast<std::ptrdiff_t>(row) * rgba->pitch);
        std::copy(line, line + rgba->w, texture->pixels.begin() + static_cast<std::ptrdiff_t>(row) * rgba->w);
    }
    SDL_FreeSurface(rgba);
    return texture;
}

// One decoding thread per application. The results it makes stay on the main thread: the
// thread hands back an outcome by number.
class Decoder {
public:
    Decoder() : app_(*Application::Current()), thread_([this] { Run(); }) {
        token_ = app_.AddFrameService(FramePhase::EndOfFrame, [this] { PaceClock(); });
    }
    ~Decoder() {
        app_.RemoveFrameService(token_);
        if (auto* simulated = dynamic_cast<SimulatedClock*>(&app_.clock()); simulated && pacing_)
            simulated->KeepRealTime(this, false);
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    AsyncResult<std::shared_ptr<const Texture>> Add(std::filesystem::path file) {
        AsyncResult<std::shared_ptr<const Texture>> result;
        const std::uint64_t id = ++lastId_;
        waiting_.emplace(id, result);
        {
            std::lock_guard guard(lock_);
            jobs_.push_back({id, std::move(file)});
        }
        wake_.notify_one();
        return result;
    }

private:
    // While pictures are decoding, a simulated frame lasts its period in real time too, so a
    // script's few frames give the decoder time to finish.
    void PaceClock() {
        auto* simulated = dynamic_cast<SimulatedClock*>(&app_.clock());
        if (!simulated || waiting_.empty() == !pacing_) return;
        pacing_ = !waiting_.empty();
        simulated->KeepRealTime(this, pacing_);
    }

    struct Job {
        std::uint64_t id;
        std::filesystem::path file;
    };

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            MainThread::Post([id = job.id, outcome = Decode(job.file)]() mutable {
                AppState<Decoder>().Hand(id, std::move(outcome));
            });
        }
        // SDL keeps its error texts per thread and frees them only when asked.
        SDL_TLSCleanup();
    }

    void Hand(std::uint64_t id, Outcome outcome) {
        const auto found = waiting_.find(id);
        if (found == waiting_.end()) return;
        auto result = found->second;
        waiting_.erase(found);
        if (auto* texture = std::get_if<std::shared_ptr<const Texture>>(&outcome))
            result.SetValue(std::move(*texture));
        else
            result.SetError(std::get<std::string>(outcome));
    }

    std::map<std::uint64_t, AsyncResult<std::shared_ptr<const Texture>>> waiting_;  // main thread
    std::uint64_t lastId_ = 0;
    Application& app_;
    FrameServiceToken token_ = 0;
    bool pacing_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

AsyncResult<std::shared_ptr<const Texture>> PictureFile::Load(std::filesystem::path file) {
    return AppState<Decoder>().Add(std::move(file));
}

}  // namespace engine
