// The player's launch record in the preference store: how many times the application was
// launched, and when it was first launched, last launched before this run and launched
// this run. Updated once per application by the SDK manager before any module starts.
#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/utils/date_time.hpp"

namespace Tarvo::Core {

class PlayerInfo {
public:
    static constexpr std::string_view prefix = "tarvo_";
    static constexpr std::string_view key_LaunchCount = "tarvo_LaunchCount";
    static constexpr std::string_view key_FirstLaunchTime = "tarvo_FirstLaunchTime";
    static constexpr std::string_view key_LastLaunchTime = "tarvo_LastLaunchTime";
    static constexpr std::string_view key_CurrentLaunchTime = "tarvo_CurrentLaunchTime";

    // Launches including the current one once recorded; 0 when never recorded.
    static std::int32_t LaunchCount();
    // A time never written reads as 0 ticks.
    static Utils::DateTime FirstLaunch();
    static Utils::DateTime LastLaunch();
    static Utils::DateTime CurrentLaunch();

    // Records this launch and saves the store; later calls in the same application do nothing.
    // A failure is logged and not retried.
    static void UpdateData();
};

}  // namespace Tarvo::Core
