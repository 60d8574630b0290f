// The one way onto the main thread: work that another thread (a native library's callback,
// a browser engine's reader, a spool writer) hands to game or SDK code. Posted from any
// thread at any time, it runs on the main thread in posting order at the frame's
// main-thread step (after the start of new behaviours, before update). engine/README.md
// lists every thread and how its work arrives.
#pragma once

#include <functional>

namespace engine {

class MainThread {
public:
    // Queues `action` for the running application's next main-thread step; an action
    // posted while that step runs, runs in the same step. Safe from any thread, during
    // start-up and teardown too: with no application running (none made yet, or shut down)
    // the action is dropped and the answer is false. Actions still queued when the
    // application shuts down are destroyed on the main thread without running.
    static bool Post(std::function<void()> action);
    // Whether the calling thread runs the application's frames (false with no application).
    static bool IsCurrent();
};

}  // namespace engine
