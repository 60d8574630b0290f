// Frame time and the clocks behind it. Under the simulated clock every frame lasts exactly
// one frame period, so game time, real time and the wall clock are exact in tests.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started; called once per frame.
    virtual double NextFrame() = 0;
    // Seconds since the clock started, without ending a frame.
    virtual double Now() const = 0;
};

class SimulatedClock final : public Clock {
public:
    explicit SimulatedClock(double framesPerSecond = 60.0) : period_(1.0 / framesPerSecond) {}
    double NextFrame() override { return now_ += period_; }
    double Now() const override { return now_; }
    // The length of the coming frames; 0 is allowed (a frame that takes no time).
    void SetFramePeriod(double seconds) { period_ = seconds; }
    double FramePeriod() const { return period_; }

private:
    double period_;
    double now_ = 0;
};

class RealClock final : public Clock {
public:
    // Paces frames to `framesPerSecond` (0: as fast as possible).
    explicit RealClock(double framesPerSecond = 60.0);
    double NextFrame() override;
    double Now() const override;

private:
    double period_;
    double start_;
    double lastFrame_ = 0;
};

class Time {
public:
    static float deltaTime() { return static_cast<float>(delta_ * scale_); }
    static float unscaledDeltaTime() { return static_cast<float>(delta_); }
    static float timeScale() { return static_cast<float>(scale_); }
    static void SetTimeScale(float scale) { scale_ = scale < 0 ? 0 : scale; }
    // Game time since start (advances by the scaled frame time).
    static float time() { return static_cast<float>(gameTime_); }
    static double timeAsDouble() { return gameTime_; }
    static float unscaledTime() { return static_cast<float>(realTime_); }
    static float realtimeSinceStartup() { return static_cast<float>(realTime_); }
    static double realtimeAsDouble() { return realTime_; }
    static std::int64_t frameCount() { return frameCount_; }

    // Called by the application once per frame with the clock's reading.
    static void BeginFrame(double clockSeconds);
    static void ResetForNewApplication();

private:
    static inline double delta_ = 0;
    static inline double scale_ = 1;
    static inline double gameTime_ = 0;
    static inline double realTime_ = 0;
    static inline std::int64_t frameCount_ = 0;
};

// Local date and time as 100-nanosecond ticks since 0001-01-01 00:00, following the
// application's clock from the moment it started.
class DateTime {
public:
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static std::int64_t NowTicks();
    static std::int64_t UtcNowTicks();
    // Ticks of the host's local wall clock right now (used to anchor the clock at start).
    static std::int64_t HostLocalTicks();
    static std::int64_t HostUtcTicks();
    // Anchors the date-time clock: `localTicks` and `utcTicks` correspond to clock time `clockSeconds`.
    static void Anchor(std::int64_t localTicks, std::int64_t utcTicks, double clockSeconds);

private:
    static inline std::int64_t anchorLocal_ = 0;
    static inline std::int64_t anchorUtc_ = 0;
    static inline double anchorSeconds_ = 0;
};

}  // namespace engine
