// A multi-frame engine operation (a scene load): its progress and its completion. A
// routine waits for it by yielding it; its completion is an awaitable result that others
// subscribe to, combine (WhenAny, WhenAll, WithTimeout) or yield.
#pragma once

#include "engine/core/async.hpp"
#include "engine/core/event.hpp"

namespace engine {

class AsyncOperation {
public:
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool isDone() const { return completion_.IsDone(); }
    float progress() const { return progress_; }
    bool keepWaiting() const { return !isDone(); }
    // Succeeds when the operation has completed.
    AsyncResult<void> completion() const { return completion_; }

    // A scene load switches scenes only while this is true; until then its progress stops at 0.9.
    bool allowSceneActivation = true;
    // Raised once the operation has completed.
    Event<AsyncOperation&> completed;

protected:
    friend class World;
    void SetProgress(float progress) { progress_ = progress; }
    // Progress 1, then the completion and the completed event; once.
    void Complete();

private:
    AsyncResult<void> completion_;
    float progress_ = 0;
};

}  // namespace engine
