/*
 * Wraps the engine clock's current tick count in a DateTime.
 */
#include "sdk/utils/date_time.hpp"

#include "engine/core/time.hpp"

namespace Tarvo::Core::Utils {

DateTime DateTime::Now() { return DateTime{engine::DateTime::NowTicks()}; }

}  // namespace Tarvo::Core::Utils
