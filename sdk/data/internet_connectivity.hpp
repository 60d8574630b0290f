// Whether the device could reach the internet at the last probe. The SDK manager hosts the
// probe routine for the whole process: a HEAD request to the configured target, about every
// second while offline and every 6 seconds while online, all waits in real time.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/core/routine.hpp"

namespace Tarvo::Core::Utils {

class InternetConnectivity {
public:
    // The pause between probes while online.
    static constexpr float TimeToCheckInSeconds = 5;
    // The probe's own time-out.
    static constexpr double ProbeTimeoutSeconds = 5;

    // False until the first probe succeeds.
    static bool IsConnected();

    // The probe routine, owned by `host` (and its requests with it); runs until stopped.
    // Without a target it says so in one line and ends: nothing is probed.
    static engine::Routine CheckInternetConnection(engine::Behaviour& host, std::string target);
};

}  // namespace Tarvo::Core::Utils
