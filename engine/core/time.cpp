#include "engine/core/time.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/time_internal.hpp"

namespace engine {
namespace {

// The steady clock does not jump when the host's date is changed; its epoch is arbitrary, so only
// differences between readings count.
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

std::int64_t HostUtcTicks() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

std::int64_t HostLocalTicks() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The offset is in seconds east of UTC, daylight saving included: two hours ahead adds 7200 *
    // 10,000,000 ticks.
    return HostUtcTicks() + static_cast<std::int64_t>(local.tm_gmtoff) * DateTime::TicksPerSecond;
}

struct GameTimeHolder {
    const void* holder;
    std::function<bool()> condition;
};
std::vector<GameTimeHolder>& GameTimeHolders() { return AppState<std::vector<GameTimeHolder>>(); }

// The wall-clock ticks that correspond to clock time `seconds`.
struct WallClockAnchor {
    std::int64_t local = 0;
    std::int64_t utc = 0;
    double seconds = 0;
};

}  // namespace

RealClock::RealClock(double framesPerSecond)
    : period_(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0), start_(SteadySeconds()) {}

void RealClock::SetFramesPerSecond(double framesPerSecond) {
    period_ = framesPerSecond > 0 ? 1.0 / framesPerSecond : 0;
}

double RealClock::NextFrame() {
    double now = Now();
    // Sleeps only for what is left of the period: with a period of 0.02, a last frame at 1.00 and
    // now at 1.005, that is 0.015. A late frame returns at once, and the next period counts from
    // it, so lost time is not caught up.
    if (period_ > 0 && now < lastFrame_ + period_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(lastFrame_ + period_ - now));
        now = Now();
    }
    lastFrame_ = now;
    return now;
}

double RealClock::Now() const { return SteadySeconds() - start_; }

void SimulatedClock::KeepRealTime(const void* holder, bool keep) {
    const auto held = std::find(realTimeHolders_.begin(), realTimeHolders_.end(), holder);
    if (keep && held == realTimeHolders_.end()) realTimeHolders_.push_back(holder);
    if (!keep && held != realTimeHolders_.end()) realTimeHolders_.erase(held);
}

double SimulatedClock::NextFrame() {
    if (!realTimeHolders_.empty() && period_ > 0) {
        const double due = lastRealFrame_ + period_;
        if (const double now = SteadySeconds(); now < due)
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        lastRealFrame_ = SteadySeconds();
    }
    return now_ += period_;
}

namespace detail {

FrameTime& CurrentFrameTime() { return AppState<FrameTime>(); }

void AdvanceFrameTime(double clockSeconds) {
    FrameTime& t = CurrentFrameTime();
    t.delta = clockSeconds - t.realTime;
    if (t.delta < 0) t.delta = 0;
    t.realTime = clockSeconds;
    // Decided once, before anything of the frame runs: a frame's game time is all held or not.
    const auto& holders = GameTimeHolders();
    t.held = std::any_of(holders.begin(), holders.end(), [](const GameTimeHolder& h) { return h.condition(); });
    t.gameTime += t.delta * t.GameScale();
    ++t.frameCount;
}

void AnchorWallClock(double clockSeconds) { SetWallClock(HostLocalTicks(), HostUtcTicks(), clockSeconds); }

void SetWallClock(std::int64_t localTicks, std::int64_t utcTicks, double clockSeconds) {
    auto& anchor = AppState<WallClockAnchor>();
    anchor.local = localTicks;
    anchor.utc = utcTicks;
    anchor.seconds = clockSeconds;
}

}  // namespace detail

float Time::deltaTime() {
    const auto& t = detail::CurrentFrameTime();
    return static_cast<float>(t.delta * t.GameScale());
}
float Time::unscaledDeltaTime() { return static_cast<float>(detail::CurrentFrameTime().delta); }
float Time::timeScale() { return static_cast<float>(detail::CurrentFrameTime().scale); }
void Time::SetTimeScale(float scale) { detail::CurrentFrameTime().scale = scale < 0 ? 0 : scale; }
void Time::HoldGameTimeWhile(const void* holder, std::function<bool()> condition) {
    ReleaseGameTime(holder);
    GameTimeHolders().push_back({holder, std::move(condition)});
}
void Time::ReleaseGameTime(const void* holder) {
    std::erase_if(GameTimeHolders(), [holder](const GameTimeHolder& h) { return h.holder == holder; });
}
bool Time::gameTimeHeld() { return detail::CurrentFrameTime().held; }
float Time::time() { return static_cast<float>(detail::CurrentFrameTime().gameTime); }
double Time::timeAsDouble() { return detail::CurrentFrameTime().gameTime; }
float Time::unscaledTime() { return static_cast<float>(detail::CurrentFrameTime().realTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(detail::CurrentFrameTime().realTime); }
double Time::realtimeAsDouble() { return detail::CurrentFrameTime().realTime; }
std::int64_t Time::frameCount() { return detail::CurrentFrameTime().frameCount; }

std::int64_t DateTime::NowTicks() {
    const auto* app = Application::Current();
    if (!app) return HostLocalTicks();
    const auto& anchor = AppState<WallClockAnchor>();
    // An anchor at 10 s and a clock at 12.5 s add 25,000,000 ticks. The local offset was fixed
    // when anchoring, so a later daylight saving change does not show.
    return anchor.local + TicksSince(app->clock().Now(), anchor.seconds);
}

std::int64_t DateTime::UtcNowTicks() {
    const auto* app = Application::Current();
    if (!app) return HostUtcTicks();
    const auto& anchor = AppState<WallClockAnchor>();
    return anchor.utc + TicksSince(app->clock().Now(), anchor.seconds);
}

}  // namespace engine
