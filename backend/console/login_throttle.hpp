// Slows the guessing of console tokens, source by source: after each failed login a source
// waits twice as long as after the one before (1 s, 2 s, 4 s, ... up to 5 minutes) before it
// may try again, and is refused at once meanwhile, so no thread is held and nobody else waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace backend::console {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // `sources`: how many sources it remembers at most; the longest quiet one is forgotten first.
    explicit LoginThrottle(std::size_t sources = 4096) : capacity_(sources) {}

    // How long `source` must still wait before its next try, or none when it may try now.
    std::optional<std::chrono::seconds> Wait(const std::string& source, Clock::time_point now);
    void Failed(const std::string& source, Clock::time_point now);
    void Succeeded(const std::string& source);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point until;
    };

    std::mutex lock_;
    std::size_t capacity_;
    std::unordered_map<std::string, Record> sources_;
};

}  // namespace backend::console
