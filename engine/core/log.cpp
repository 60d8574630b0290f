#include "engine/core/log.hpp"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool capturing = false;
    bool echo = true;
    std::vector<LogLine> captured;
};

LogState& State() {
    static LogState state;
    return state;
}

thread_local std::uint64_t errorsOnThisThread = 0;

void Write(LogLevel level, std::string_view text) {
    if (level != LogLevel::Info) ++errorsOnThisThread;
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.echo) {
        const char* tag = level == LogLevel::Info ? "" : level == LogLevel::Error ? "Error: " : "Exception: ";
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (state.capturing) state.captured.push_back({level, std::string(text)});
}

}  // namespace

void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }
void Debug::LogException(const std::exception& error) { Write(LogLevel::Exception, error.what()); }
void Debug::LogException(std::string_view text) { Write(LogLevel::Exception, text); }

std::uint64_t Debug::ErrorsOnThisThread() { return errorsOnThisThread; }

void Debug::StartCapture() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.capturing = true;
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
    return state.captured;
}

bool Debug::CapturedContains(std::string_view fragment) {
    for (const auto& line : Captured())
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

void Debug::SetEcho(bool echo) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

}  // namespace engine
