// Frame time and the clocks behind it. Under the simulated clock every frame lasts exactly
// one frame period, so game time, real time and the wall clock are exact in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
    double NextFrame() override;
    double Now() const override { return now_; }
    // The length of the coming frames; 0 is allowed (a frame that takes no time).
    void SetFramePeriod(double seconds) { period_ = seconds; }
    // While any holder keeps it on, a frame also lasts at least its period in real time
    // (something outside the process, such as the network or a browser, runs at the real
    // pace meanwhile). Each holder (the web requests, the web views) says so for itself.
    void KeepRealTime(const void* holder, bool keep);

private:
    double period_;
    double now_ = 0;
    std::vector<const void*> realTimeHolders_;
    double lastRealFrame_ = 0;  // steady seconds of the last frame that kept real time
};

class RealClock final : public Clock {
public:
    // Paces frames to `framesPerSecond` (0: as fast as possible).
    explicit RealClock(double framesPerSecond = 60.0);
    void SetFramesPerSecond(double framesPerSecond);
    double NextFrame() override;
    double Now() const override;

private:
    double period_;
    double start_;
    double lastFrame_ = 0;
};

// Frame time of the running application; each application starts at frame 0, scale 1.
class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float timeScale();
    // A negative scale reads as 0.
    static void SetTimeScale(float scale);
    // A frame that starts while any holder's condition is true (a fight under a dialog) runs
    // with its game time standing still, as at scale 0; the scale set stays as it is and
    // applies again from the first frame no holder holds.
    static void HoldGameTimeWhile(const void* holder, std::function<bool()> condition);
    static void ReleaseGameTime(const void* holder);
    static bool gameTimeHeld();
    // Game time since start (advances by the scaled frame time).
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static double realtimeAsDouble();
    static std::int64_t frameCount();
};

// Local date and time as 100-nanosecond ticks since 0001-01-01 00:00, following the
// application's clock from the moment it started (the host's wall clock without one).
class DateTime {
public:
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static std::int64_t NowTicks();
    static std::int64_t UtcNowTicks();
};

}  // namespace engine
