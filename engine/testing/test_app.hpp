// Test support: a fresh application with the simulated clock and a temporary data
// directory, frame and second stepping, and log capture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/application.hpp"
#include "engine/testing/temp_directory.hpp"

namespace engine::testing {

// The options of a test application on the emulated device `profile` (assets/devices/).
inline ApplicationOptions OnDevice(std::string_view profile) {
    ApplicationOptions options;
    options.device = profile;
    return options;
}

class TestApp {
public:
    // Options' data directory defaults to a fresh temporary one. Log lines are captured
    // (and not echoed unless HEXA_TEST_ECHO_LOG is set). Web requests reach this machine
    // only, so no test sends traffic beyond the loopback addresses.
    explicit TestApp(ApplicationOptions options = {});
    ~TestApp();

    Application& app() { return *app_; }
    World& world() { return app_->world(); }
    void Frames(int count) { app_->StepFrames(count); }
    void Seconds(double seconds) { app_->StepSeconds(seconds); }
    // Sets the length of the coming frames of the simulated clock.
    void SetFramePeriod(double seconds);
    // From now on the date-time clock reads these local and UTC ticks, advancing with frames.
    void SetWallClock(std::int64_t localTicks, std::int64_t utcTicks);
    bool LogContains(const std::string& fragment) const;
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

private:
    std::unique_ptr<TempDirectory> ownedDirectory_;
    std::filesystem::path dataDirectory_;
    std::unique_ptr<Application> app_;
};

}  // namespace engine::testing
