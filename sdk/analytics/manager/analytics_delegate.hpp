// What the analytics manager forwards to each analytics service it feeds.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarvo::Analytics {

class AnalyticsManager;

class AnalyticsDelegate {
public:
    virtual ~AnalyticsDelegate() = default;
    virtual void Init(AnalyticsManager& manager) = 0;
    virtual void LogEvent(const std::string& name) = 0;
    // `parameters`: key/value pairs in order (key 0, value 0, key 1, ...).
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
    virtual void LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
    virtual void EndTimedEvent(const std::string& name) = 0;
};

// Pairs entry 2k (key) with entry 2k + 1 (value). Throws std::invalid_argument for an array
// of odd length (a last key without value) or a key given twice.
template <class Value = std::string>
std::map<std::string, Value> ArrayToDictionary(const std::vector<std::string>& parameters) {
    std::map<std::string, Value> paired;
    for (std::size_t k = 0; k < parameters.size(); k += 2) {
        if (k + 1 >= parameters.size())
            throw std::invalid_argument("the key " + parameters[k] + " has no value");
        if (!paired.emplace(parameters[k], Value(parameters[k + 1])).second)
            throw std::invalid_argument("the key " + parameters[k] + " is given twice");
    }
    return paired;
}

}  // namespace Tarvo::Analytics
