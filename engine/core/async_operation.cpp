/*
 * Marks an operation finished once, updating its state before telling subscribers.
 */
#include "engine/core/async_operation.hpp"

namespace engine {

void AsyncOperation::Complete() {
    if (isDone()) return;
    progress_ = 1;
    completion_.SetValue();
    completed.Raise(*this);
}

}  // namespace engine
