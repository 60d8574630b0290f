// The named phases of a frame where services run (the window's input poll, finished web
// requests, drawing, the preference batch), registered and removed by token through
// `Application::AddFrameService` / `RemoveFrameService`.
#pragma once

#include <cstdint>

namespace engine {

// In frame order: before input is applied, after it, after late update, last.
enum class FramePhase { PollInput, Network, Render, EndOfFrame };

using FrameServiceToken = std::uint64_t;

}  // namespace engine
