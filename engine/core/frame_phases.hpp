// The named phases of a frame where services run (the window's input poll, finished web
// requests, drawing, the preference batch), registered and removed by token through
// `Application::AddFrameService` / `RemoveFrameService`.
#pragma once

#include <cstdint>

namespace engine {

// In frame order: before input is applied, after it, after late update, last. `Quit` is no
// frame's: it runs once, on the quit path after every quit hook, for services that must
// finish their work (deliver or persist it) before the process ends.
enum class FramePhase { PollInput, Network, Render, EndOfFrame, Quit };

using FrameServiceToken = std::uint64_t;

}  // namespace engine
