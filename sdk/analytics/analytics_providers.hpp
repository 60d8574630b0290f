// Optional analytics provider modules. Analytics_Core forwards every event to the first of
// each kind that the SDK manager carries; this system ships no implementation of them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

// The one provider type here with authored settings of its own; the others declare only calls and,
// for Firebase_Core, a registered instance.
class AppsFlyer_Core : public Module {
public:
    std::string devKey;
    std::string iosAppStoreID;

    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;

protected:
    // Each field falls back to the member's present value, so a record holding only devKey leaves
    // iosAppStoreID as it was. A value that is not a string makes the JSON library throw.
    void Deserialize(const nlohmann::json& fields) override {
        Module::Deserialize(fields);
        devKey = fields.value("devKey", devKey);
        iosAppStoreID = fields.value("iosAppStoreID", iosAppStoreID);
    }
};

class Firebase_Core : public Module {
public:
    static Firebase_Core* Instance();

    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& args) = 0;

protected:
    // Protected, so registration is left to a derived module.
    static void SetInstance(Firebase_Core* instance);
};

class Kochava_Core : public Module {
public:
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
};

class GameAnalytics_Core : public Module {
public:
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
    virtual void LogResourceEvent(const std::string& flowType, const std::string& currency, std::int32_t amount,
                                  const std::string& itemType, const std::string& itemId) = 0;
    // Analytics_Core passes the first two entries of the event's parameters, so {"level", "3"}
    // arrives as levelNumber "level" and levelNumber2 "3".
    virtual void LogLevelProgression(const std::string& status, const std::string& levelNumber,
                                     const std::string& levelNumber2) = 0;
};

}  // namespace Tarvo::Core::Modules
