// The test lab behind the client library: per-location fill rate, load latency, failures,
// advert lengths and abandoned videos, deterministic under the run's seed and clock. An
// advert on screen is a full-screen card; it closes by its button or Escape once its time
// is up, by CloseAd at any time, and by itself when nobody is there to close it.
#pragma once

#include <filesystem>

#include "platform/chartboost/network_settings.hpp"

namespace platform::chartboost {

class SimulatedNetwork {
public:
    static void UseSettings(NetworkSettings settings);
    // A file that cannot be used is one error line naming it; the default settings apply.
    static bool UseSettingsFile(const std::filesystem::path& file);
    static const NetworkSettings& Settings();

    // Whether an advert closes as soon as its time is up (the default, for headless runs);
    // with a player at a window it waits for the close button.
    static void SetClosesWhenTimeIsUp(bool closes);

    static bool IsShowing();
    // Closes the advert on screen now, whether or not its time is up (a video closed
    // early earns nothing). Nothing on screen: an information line.
    static void CloseAd();
};

}  // namespace platform::chartboost
