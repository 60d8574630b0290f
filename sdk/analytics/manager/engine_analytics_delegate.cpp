#include "sdk/analytics/manager/engine_analytics_delegate.hpp"

#include <exception>

#include "engine/analytics/analytics.hpp"
#include "engine/core/log.hpp"

namespace Tarvo::Analytics {

void EngineAnalyticsDelegate::Init(AnalyticsManager& /*manager*/) { initialized = engine::Analytics::enabled(); }

void EngineAnalyticsDelegate::LogEvent(const std::string& name) {
    if (initialized) engine::Analytics::CustomEvent(name);
}

void EngineAnalyticsDelegate::LogEvent(const std::string& name, const std::vector<std::string>& parameters) {
    if (!initialized) return;
    // A badly paired array would otherwise throw out of whichever screen raised the event.
    try {
        engine::Analytics::CustomEvent(name, ArrayToDictionary<engine::Analytics::Value>(parameters));
    } catch (const std::exception& error) {
        engine::Debug::LogException(error);
    }
}

void EngineAnalyticsDelegate::LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) {
    LogEvent(name, parameters);
}

void EngineAnalyticsDelegate::EndTimedEvent(const std::string& /*name*/) {}

}  // namespace Tarvo::Analytics
