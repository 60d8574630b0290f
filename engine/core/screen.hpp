// The display: its size in pixels and its sleep timeout.
#pragma once

namespace engine {

namespace SleepTimeout {
inline constexpr int NeverSleep = -1;
inline constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    static void SetResolution(int width, int height) {
        width_ = width;
        height_ = height;
    }
    static int sleepTimeout() { return sleepTimeout_; }
    static void SetSleepTimeout(int timeout) { sleepTimeout_ = timeout; }

private:
    static inline int width_ = 1280;
    static inline int height_ = 720;
    static inline int sleepTimeout_ = SleepTimeout::SystemSetting;
};

}  // namespace engine
