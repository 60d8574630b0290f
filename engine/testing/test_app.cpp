#include "engine/testing/test_app.hpp"

#include <cstdlib>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/time_internal.hpp"

namespace engine::testing {

TestApp::TestApp(ApplicationOptions options) {
    if (options.dataDirectory.empty()) {
        ownedDirectory_ = std::make_unique<TempDirectory>();
        options.dataDirectory = ownedDirectory_->path();
    }
    dataDirectory_ = options.dataDirectory;
    options.loopbackNetworkOnly = true;
    Debug::SetEcho(std::getenv("HEXA_TEST_ECHO_LOG") != nullptr);
    Debug::StartCapture();
    app_ = std::make_unique<Application>(std::move(options));
}

TestApp::~TestApp() {
    app_.reset();
    Debug::StopCapture();
}

void TestApp::SetFramePeriod(double seconds) {
    // With any other kind of clock the call does nothing.
    if (auto* simulated = dynamic_cast<SimulatedClock*>(&app_->clock())) simulated->SetFramePeriod(seconds);
}

void TestApp::SetWallClock(std::int64_t localTicks, std::int64_t utcTicks) {
    detail::SetWallClock(localTicks, utcTicks, app_->clock().Now());
}

bool TestApp::LogContains(const std::string& fragment) const { return Debug::CapturedContains(fragment); }

}  // namespace engine::testing
