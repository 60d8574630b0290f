/*
 * Drives the logger at each level and compares what reaches standard error, what the capture keeps
 * and what the error counter adds. Echo, threshold, timestamps and capture are settings shared by
 * the process, so every test that changes them holds an EchoSettings object, which puts fixed
 * values back on the way out.
 */
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using engine::Debug;
using engine::LogLevel;

// Restores the process-wide echo settings whatever the test did.
struct EchoSettings {
    EchoSettings() { Debug::SetEcho(true); }
    // Runs on every exit from the test, including a failed ASSERT or an exception.
    ~EchoSettings() {
        Debug::SetEcho(false);
        Debug::SetThreshold(LogLevel::Info);
        Debug::SetTimestamps(false);
        Debug::StopCapture();
    }
};

// Returns only what was echoed, so echo must be on. It logs five lines whatever the threshold.
std::string WriteEveryLevel() {
    ::testing::internal::CaptureStderr();
    Debug::LogDebug("d");
    Debug::Log("i");
    Debug::LogWarning("w");
    Debug::LogError("e");
    Debug::LogException("x");
    return ::testing::internal::GetCapturedStderr();
}

TEST(Log, TheThresholdHidesLessSevereLinesFromStandardErrorButTheCaptureKeepsEveryLine) {
    EchoSettings restore;
    const struct {
        LogLevel threshold;
        const char* shown;
    } cases[] = {
        {LogLevel::Debug, "Debug: d\ni\nWarning: w\nError: e\nException: x\n"},
        {LogLevel::Info, "i\nWarning: w\nError: e\nException: x\n"},
        {LogLevel::Warning, "Warning: w\nError: e\nException: x\n"},
        {LogLevel::Error, "Error: e\nException: x\n"},
    };
    for (const auto& c : cases) {
        Debug::SetThreshold(c.threshold);
        // Restarted for each threshold; the count of 5 below also shows that lines of the previous
        // round are dropped.
        Debug::StartCapture();
        EXPECT_EQ(WriteEveryLevel(), c.shown);
        EXPECT_EQ(Debug::Captured().size(), 5u);
    }
}

TEST(Log, OnlyErrorsAndExceptionsCountAsErrors) {
    EchoSettings restore;
    Debug::SetEcho(false);
    // Earlier tests on this thread may have logged errors, so only the difference is compared.
    const auto before = Debug::ErrorsOnThisThread();
    Debug::LogDebug("d");
    Debug::Log("i");
    Debug::LogWarning("w");
    EXPECT_EQ(Debug::ErrorsOnThisThread(), before);
    Debug::LogError("e");
    Debug::LogException("x");
    EXPECT_EQ(Debug::ErrorsOnThisThread(), before + 2);
}

TEST(Log, TimestampsStartEachLineWithTheLocalTimeToTheMillisecond) {
    EchoSettings restore;
    Debug::SetTimestamps(true);
    ::testing::internal::CaptureStderr();
    Debug::Log("hello");
    Debug::LogError("bad");
    const std::string written = ::testing::internal::GetCapturedStderr();
    // regex_match needs the whole text to fit, so an extra line or a missing stamp fails. The
    // stamp comes before the level prefix.
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} hello\n)"
                             R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} Error: bad\n)");
    EXPECT_TRUE(std::regex_match(written, stamped)) << written;
}

TEST(Log, LevelNamesAreTheCommandLineOnes) {
    EXPECT_EQ(engine::LogLevelFromName("error"), LogLevel::Error);
    EXPECT_EQ(engine::LogLevelFromName("warning"), LogLevel::Warning);
    EXPECT_EQ(engine::LogLevelFromName("info"), LogLevel::Info);
    EXPECT_EQ(engine::LogLevelFromName("debug"), LogLevel::Debug);
    // Names match by exact case, and "exception" is not accepted as a level name.
    EXPECT_EQ(engine::LogLevelFromName("Debug"), std::nullopt);
    EXPECT_EQ(engine::LogLevelFromName("exception"), std::nullopt);
}

}  // namespace
