// The engine log: debug, information, warning, error and exception lines on standard
// error, above a threshold level, optionally stamped with the wall-clock time; and a
// capture that keeps every line whatever the threshold, so tests can read what was written.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Ordered by severity: a threshold shows its own level and every one after it.
enum class LogLevel { Debug, Info, Warning, Error, Exception };

struct LogLine {
    LogLevel level;
    std::string text;
};

// "error", "warning", "info", "debug" (exceptions show with errors); none for other names.
std::optional<LogLevel> LogLevelFromName(std::string_view name);
// What a line of this level starts with on standard error ("Error: "; nothing for Info).
std::string_view LogLevelPrefix(LogLevel level);

class Debug {
public:
    // Developer detail (the screens' button traces), hidden at the default threshold.
    static void LogDebug(std::string_view text);
    static void Log(std::string_view text);
    // One line of two pieces, written without joining them first (lines written while playing).
    static void Log(std::string_view text, std::string_view more);
    static void LogWarning(std::string_view text);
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
    // Hands every line written from now on, whatever the threshold, to `listener` until
    // RemoveListener(token). It runs on the writing thread under the log's lock, so it must
    // not log, and must guard what it shares with other threads.
    static std::uint64_t AddListener(std::function<void(const LogLine&)> listener);
    static void RemoveListener(std::uint64_t token);
    // Silences standard error (captured lines are still kept).
    static void SetEcho(bool echo);
    // The least severe level written to standard error (default: Info).
    static void SetThreshold(LogLevel level);
    // Starts each line on standard error with the local wall-clock time to the millisecond.
    static void SetTimestamps(bool on);
};

}  // namespace engine
