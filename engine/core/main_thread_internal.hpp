// For the frame driver only: the application's main-thread queue, open while it lives.
#pragma once

namespace engine::detail {

// Made by the application on its main thread, it becomes the target of `MainThread::Post`;
// destroyed, it drops what is still queued and every later post.
class MainThreadQueue {
public:
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Runs the queued actions in posting order, including those they post; an action
    // that throws is logged and ends the drain, leaving the rest for the next one.
    void Drain();
};

}  // namespace engine::detail
