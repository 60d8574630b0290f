// The analytics module: its static operations are the one way the game and the SDK report
// events. Each event goes to the registered concrete analytics module and then to the
// provider modules the SDK manager carries. Parameters are flat key/value string pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class AppsFlyer_Core;
class Firebase_Core;
class Kochava_Core;
class GameAnalytics_Core;

class Analytics_Core : public Module {
public:
    // The registered concrete module; none until one has loaded. Without it every static
    // operation below does nothing.
    static Analytics_Core* Instance();

    // Finds the provider modules on the manager.
    void Init(TarvoManager& manager) override;

    static void Log(const std::string& name);
    static void Log(const std::string& name, const std::vector<std::string>& parameters);
    // In a development build these only write a log line.
    static void LogTimed(const std::string& name, const std::vector<std::string>& parameters);
    static void EndTimed(const std::string& name);
    // To the GameAnalytics provider only.
    static void LogResourceEvent(const std::string& flowType, const std::string& currency, std::int32_t amount,
                                 const std::string& itemType, const std::string& itemId);

    static void FirstLaunch();
    // Starts or ends the timed "GameSessionTime" event, also in a development build.
    static void GameSessionTime(bool start);
    // The level operations need at least a key and a value, e.g. {"level", "3"}.
    static void LevelStart(const std::vector<std::string>& parameters);
    // Raised by LevelStart before the event is logged (the ads module keeps that a level
    // has started).
    static engine::Event<>& levelStarted();
    static void LevelFinish(const std::vector<std::string>& parameters);
    static void LevelFailed(const std::vector<std::string>& parameters);
    static void InterstitialShown(const std::string& adNetwork);
    static void RewardedShown(const std::string& adNetwork);
    static void PromoVideoClicked(const std::string& sceneLocation, const std::string& promotedPackage);
    static void PromoVideoStatus(const std::string& promotedPackage);
    static void PromoInitializationStatus(const std::string& status);
    static void NetworkResponseStatus(const std::string& url, const std::string& responseStatus,
                                      const std::string& responseCode);

protected:
    // For the concrete module's load hook.
    static void SetInstance(Analytics_Core* instance);

    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
    virtual void LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) = 0;
    virtual void EndTimedEvent(const std::string& name) = 0;

    engine::Ref<AppsFlyer_Core> appsFlyer;
    engine::Ref<Firebase_Core> firebase;
    engine::Ref<Kochava_Core> kochava;
    engine::Ref<GameAnalytics_Core> gameAnalytics;

private:
    static void LevelProgression(const char* eventName, const char* status, const std::vector<std::string>& parameters);
    static std::vector<std::string> PlatformParameter();

    struct AnalyticsState;
    static AnalyticsState& State();
};

}  // namespace Tarvo::Core::Modules
