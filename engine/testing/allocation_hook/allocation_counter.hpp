// Counts heap allocations for allocation checks and benchmarks. Linking the library
// replaces the program's global operator new, so only programs that measure link it.
#pragma once

#include <cstdint>

namespace engine::testing {

class AllocationCounter {
public:
    // Allocations made so far by the calling thread.
    static std::uint64_t ThisThread();
    // Allocations made by every thread while counting was switched on.
    static std::uint64_t AllThreads();
    // Switches the all-threads count on (from zero) or off (keeping its value).
    static void CountAllThreads(bool on);
};

}  // namespace engine::testing
