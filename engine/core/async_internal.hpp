// For the frame driver only: steps the deadlines of `WithTimeout`.
#pragma once

namespace engine::detail {
// Runs every deadline that has passed on this frame's clock; called once per frame.
void StepAsyncDeadlines();
}  // namespace engine::detail
