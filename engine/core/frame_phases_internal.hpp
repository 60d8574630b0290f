// For the frame driver only: the services of each frame phase and running them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/frame_phases.hpp"

namespace engine::detail {

class FramePhases {
public:
    // Services of a phase run in the order they were added; one added while its phase
    // runs first runs on the next frame.
    FrameServiceToken Add(FramePhase phase, std::function<void()> service);
    // A removed service does not run again, even later in the phase that is running.
    void Remove(FrameServiceToken token);
    void Run(FramePhase phase);

private:
    struct Service {
        FrameServiceToken token;
        FramePhase phase;
        std::function<void()> run;
        bool removed = false;
    };
    // Held by pointer: a service may add or remove services while it runs.
    std::vector<std::unique_ptr<Service>> services_;
    FrameServiceToken lastToken_ = 0;
    int running_ = 0;
};

}  // namespace engine::detail
