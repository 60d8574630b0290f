// For the frame driver only: the input step of a frame.
#pragma once

namespace engine::detail {
// Applies the queued input events, once per frame before anything reads input.
void ApplyQueuedInput();
}  // namespace engine::detail
