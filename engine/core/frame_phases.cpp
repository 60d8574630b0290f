/*
 * Keeps the services of all phases in one list and runs those of the requested phase, putting off
 * deletion while a run is active.
 */
#include <algorithm>

#include "engine/core/frame_phases_internal.hpp"
#include "engine/core/guard.hpp"

namespace engine::detail {

FrameServiceToken FramePhases::Add(FramePhase phase, std::function<void()> service) {
    services_.push_back(std::make_unique<Service>(Service{++lastToken_, phase, std::move(service)}));
    return lastToken_;
}

void FramePhases::Remove(FrameServiceToken token) {
    for (auto& service : services_)
        if (service->token == token) service->removed = true;
    if (running_ == 0) std::erase_if(services_, [](const auto& service) { return service->removed; });
}

void FramePhases::Run(FramePhase phase) {
    ++running_;
    // Fixed before the loop, so services added meanwhile are left out of this run.
    const std::size_t count = services_.size();
    for (std::size_t index = 0; index < count; ++index) {
        Service& service = *services_[index];
        if (service.phase == phase && !service.removed) Guarded(service.run);
    }
    // Nested runs only mark; erasing earlier would shift the outer loop's indices or destroy a
    // function still executing.
    if (--running_ == 0) std::erase_if(services_, [](const auto& service) { return service->removed; });
}

}  // namespace engine::detail
