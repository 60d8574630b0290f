// Programmer errors: checked in every build type, release included, with a hint of the fix.
#pragma once

namespace engine::detail {
[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file, int line);
}  // namespace engine::detail

#define ENGINE_ASSERT(condition, message) \
    ((condition) ? static_cast<void>(0) : ::engine::detail::AssertionFailed(#condition, message, __FILE__, __LINE__))
