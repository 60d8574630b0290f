// The engine log: information, error and exception lines on standard error,
// with an optional capture so tests can read what was written.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error, Exception };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Debug {
public:
    static void Log(std::string_view text);
    static void LogError(std::string_view text);
    static void LogException(const std::exception& error);
    static void LogException(std::string_view text);
    // Error and exception lines written by the calling thread so far.
    static std::uint64_t ErrorsOnThisThread();

    // Keeps every line written from now on (until StopCapture) for Captured().
    static void StartCapture();
    static void StopCapture();
    static std::vector<LogLine> Captured();
    // Whether any captured line contains `fragment`.
    static bool CapturedContains(std::string_view fragment);
    // Silences standard error (captured lines are still kept).
    static void SetEcho(bool echo);
};

}  // namespace engine
