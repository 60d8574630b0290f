// Runs code whose exceptions must go no further than the log: hooks, subscribers, module
// start-ups. The frame (or the caller's loop) goes on.
#pragma once

#include <exception>
#include <utility>

#include "engine/core/log.hpp"

namespace engine {

// Runs `action`; an exception it throws is logged as an exception, after `failureError`
// as an error when one is given. Answers whether it ran to its end.
template <class Action>
bool Guarded(Action&& action, const char* failureError = nullptr) {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const std::exception& error) {
        if (failureError) Debug::LogError(failureError);
        Debug::LogException(error);
    } catch (...) {
        if (failureError) Debug::LogError(failureError);
        Debug::LogException("unknown exception");
    }
    return false;
}

}  // namespace engine
