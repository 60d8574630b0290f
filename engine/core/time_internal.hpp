// For the frame driver only: the application's frame time and the anchor of its wall clock.
#pragma once

#include <cstdint>

namespace engine::detail {

struct FrameTime {
    double delta = 0;
    double scale = 1;
    bool held = false;  // this frame's game time stands still
    double gameTime = 0;
    double realTime = 0;
    std::int64_t frameCount = 0;
    double GameScale() const { return held ? 0 : scale; }
};

// The running application's frame time.
FrameTime& CurrentFrameTime();
// Starts a frame at the clock's reading `clockSeconds`.
void AdvanceFrameTime(double clockSeconds);
// Anchors the date-time clock to the host's wall clock at clock time `clockSeconds`.
void AnchorWallClock(double clockSeconds);
// Anchors it to the given local and UTC readings instead (tests set a date this way).
void SetWallClock(std::int64_t localTicks, std::int64_t utcTicks, double clockSeconds);

}  // namespace engine::detail
