// Feeds the engine's analytics service with custom events while the service was enabled at
// start (the flag is read once, in Init). A badly paired parameter array is logged as an
// exception and the event dropped, as the Flurry side does.
#pragma once

#include "sdk/analytics/manager/analytics_delegate.hpp"

namespace Tarvo::Analytics {

class EngineAnalyticsDelegate final : public AnalyticsDelegate {
public:
    void Init(AnalyticsManager& manager) override;
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    // The engine service knows no timed events: a plain event.
    void LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    // Nothing; the manager sends the end as a plain event without parameters.
    void EndTimedEvent(const std::string& name) override;

    bool initialized = false;
};

}  // namespace Tarvo::Analytics
