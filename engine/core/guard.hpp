// Runs code whose exceptions must go no further than the log: hooks, subscribers, module
// start-ups. The frame (or the caller's loop) goes on.
#pragma once

#include <exception>
#include <utility>

#include "engine/core/log.hpp"

namespace engine {

// Runs `action`; an exception it throws is logged as an exception. Answers whether it
// ran to its end.
template <class Action>
bool Guarded(Action&& action) {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const std::exception& error) {
        Debug::LogException(error);
    } catch (...) {
        Debug::LogException("unknown exception");
    }
    return false;
}

}  // namespace engine
