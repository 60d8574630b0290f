// The text forms of the stored analytics that `tarvo-backend analytics` prints.
#pragma once

#include <iosfwd>
#include <vector>

#include "backend/analytics_records.hpp"

namespace backend {

// One line per event: time, provider, session, name and the parameters as a JSON object; the
// start of a timed event ends in " timed", its end in " end".
void PrintAnalyticsEvents(const std::vector<AnalyticsEvent>& events, std::ostream& out);
// A table under a header line: day, event, its count from each provider, and on how many devices.
void PrintAnalyticsSummary(const std::vector<AnalyticsCount>& counts, std::ostream& out);

}  // namespace backend
