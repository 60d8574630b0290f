// Feeds the Flurry client library: builds its agent once, with the store build's key, and
// hands it every event. Failures (a badly paired parameter array) are logged and the event
// is dropped; nothing reaches the caller.
#pragma once

#include "sdk/analytics/manager/analytics_delegate.hpp"

namespace Tarvo::Analytics {

class FlurryDelegate final : public AnalyticsDelegate {
public:
    // Not in a development build and not outside a player: the agent then stays unbuilt.
    void Init(AnalyticsManager& manager) override;
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    // With the paired map when there are parameters, without one when there are none.
    void LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    void EndTimedEvent(const std::string& name) override;

    bool initialized = false;
};

}  // namespace Tarvo::Analytics
