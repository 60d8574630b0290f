// A local date and time as the SDK stores it: 100-nanosecond ticks since midnight at the
// start of 1 January of year 1. The kind (local or universal) is not kept.
#pragma once

#include <compare>
#include <cstdint>

namespace Tarvo::Core::Utils {

struct DateTime {
    std::int64_t Ticks = 0;

    static DateTime FromTicks(std::int64_t ticks) { return DateTime{ticks}; }
    // The application's local date and time (follows the simulated clock in tests).
    static DateTime Now();
    static constexpr DateTime MinValue() { return DateTime{0}; }

    friend auto operator<=>(DateTime, DateTime) = default;
};

}  // namespace Tarvo::Core::Utils
