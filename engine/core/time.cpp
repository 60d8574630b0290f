#include "engine/core/time.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "engine/core/application.hpp"

namespace engine {
namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 0001-01-01 to 1970-01-01 in ticks.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// Rounded, not truncated: the simulated clock sums frame periods, so two seconds can read
// as 1.9999999999999978 and would lose a tick.
std::int64_t TicksSince(double now, double anchor) {
    return std::llround((now - anchor) * static_cast<double>(DateTime::TicksPerSecond));
}

}  // namespace

RealClock::RealClock(double framesPerSecond)
    : period_(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0), start_(SteadySeconds()) {}

double RealClock::NextFrame() {
    double now = Now();
    if (period_ > 0 && now < lastFrame_ + period_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(lastFrame_ + period_ - now));
        now = Now();
    }
    lastFrame_ = now;
    return now;
}

double RealClock::Now() const { return SteadySeconds() - start_; }

void Time::BeginFrame(double clockSeconds) {
    delta_ = clockSeconds - realTime_;
    if (delta_ < 0) delta_ = 0;
    realTime_ = clockSeconds;
    gameTime_ += delta_ * scale_;
    ++frameCount_;
}

void Time::ResetForNewApplication() {
    delta_ = 0;
    scale_ = 1;
    gameTime_ = 0;
    realTime_ = 0;
    frameCount_ = 0;
}

std::int64_t DateTime::HostUtcTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

std::int64_t DateTime::HostLocalTicks() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return HostUtcTicks() + static_cast<std::int64_t>(local.tm_gmtoff) * TicksPerSecond;
}

void DateTime::Anchor(std::int64_t localTicks, std::int64_t utcTicks, double clockSeconds) {
    anchorLocal_ = localTicks;
    anchorUtc_ = utcTicks;
    anchorSeconds_ = clockSeconds;
}

std::int64_t DateTime::NowTicks() {
    const auto* app = Application::Current();
    if (!app) return HostLocalTicks();
    return anchorLocal_ + TicksSince(app->clock().Now(), anchorSeconds_);
}

std::int64_t DateTime::UtcNowTicks() {
    const auto* app = Application::Current();
    if (!app) return HostUtcTicks();
    return anchorUtc_ + TicksSince(app->clock().Now(), anchorSeconds_);
}

}  // namespace engine
