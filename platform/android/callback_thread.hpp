// The library's own thread: runs the calls it makes into listeners, in the order handed over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::android {

class CallbackThread {
public:
    CallbackThread();
    ~CallbackThread() { Stop(); }
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    // Dropped once stopped. A job's exception is logged and goes no further.
    void Post(std::function<void()> job);
    void WaitUntilIdle();
    // The same, giving up after `limit`: answers whether the thread went idle.
    bool WaitUntilIdleFor(std::chrono::milliseconds limit);
    // Runs what is already queued, then ends the thread.
    void Stop();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace platform::android
