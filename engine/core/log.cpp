#include "engine/core/log.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace engine {
namespace {

// Process-wide, not per application: lines come from any thread, before and between
// applications, and the threshold is the command line's.
struct LogState {
    std::mutex mutex;
    bool capturing = false;
    bool echo = true;
    bool timestamps = false;
    LogLevel threshold = LogLevel::Info;
    std::vector<LogLine> captured;
    std::vector<std::pair<std::uint64_t, std::function<void(const LogLine&)>>> listeners;
    std::uint64_t lastListener = 0;
};

// Built on first use, so code that logs during static initialisation finds it ready; the language
// makes that construction thread-safe.
LogState& State() {
    static LogState state;
    return state;
}

thread_local std::uint64_t errorsOnThisThread = 0;

}  // namespace

std::string_view LogLevelPrefix(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "Debug: ";
        case LogLevel::Info:
            return "";
        case LogLevel::Warning:
            return "Warning: ";
        case LogLevel::Error:
            return "Error: ";
        case LogLevel::Exception:
            return "Exception: ";
    }
    return "";
}

namespace {

// Ends without a newline, because Write prints the rest of the line straight after it under the
// same lock.
void WriteTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps only the part below a second: 61007 ms gives 7, which is padded to
    // ".007".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::fprintf(stderr, "%s.%03d ", text, static_cast<int>(millis));
}

void Write(LogLevel level, std::string_view text, std::string_view more = {}) {
    if (level >= LogLevel::Error) ++errorsOnThisThread;
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.echo && level >= state.threshold) {
        if (state.timestamps) WriteTimestamp();
        const auto prefix = LogLevelPrefix(level);
        std::fprintf(stderr, "%.*s%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(), static_cast<int>(text.size()), text.data(),
                     static_cast<int>(more.size()), more.data());
    }
    if (!state.capturing && state.listeners.empty()) return;
    const LogLine line{level, std::string(text).append(more)};
    for (const auto& [token, listener] : state.listeners) listener(line);
    if (state.capturing) state.captured.push_back(line);
}

}  // namespace

std::optional<LogLevel> LogLevelFromName(std::string_view name) {
    if (name == "error") return LogLevel::Error;
    if (name == "warning") return LogLevel::Warning;
    if (name == "info") return LogLevel::Info;
    if (name == "debug") return LogLevel::Debug;
    return std::nullopt;
}

void Debug::LogDebug(std::string_view text) { Write(LogLevel::Debug, text); }
void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::Log(std::string_view text, std::string_view more) { Write(LogLevel::Info, text, more); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }
void Debug::LogException(const std::exception& error) { Write(LogLevel::Exception, error.what()); }
void Debug::LogException(std::string_view text) { Write(LogLevel::Exception, text); }

std::uint64_t Debug::ErrorsOnThisThread() { return errorsOnThisThread; }

void Debug::StartCapture() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.capturing = true;
    // A new capture drops the lines of the previous one, whereas StopCapture leaves them readable.
    state.captured.clear();
}

void Debug::StopCapture() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.capturing = false;
}

std::vector<LogLine> Debug::Captured() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // logging.
    return state.captured;
}

bool Debug::CapturedContains(std::string_view fragment) {
    for (const auto& line : Captured())
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

std::uint64_t Debug::AddListener(std::function<void(const LogLine&)> listener) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.listeners.emplace_back(++state.lastListener, std::move(listener));
    return state.lastListener;
}

void Debug::RemoveListener(std::uint64_t token) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.listeners, [token](const auto& entry) { return entry.first == token; });
}

void Debug::SetEcho(bool echo) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

void Debug::SetThreshold(LogLevel level) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.threshold = level;
}

void Debug::SetTimestamps(bool on) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.timestamps = on;
}

}  // namespace engine
