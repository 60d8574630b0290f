#include "sdk/analytics/manager/flurry_delegate.hpp"

#include <exception>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "platform/flurry/flurry.hpp"
#include "sdk/analytics/manager/analytics_manager.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Analytics {
namespace {

using platform::flurry::Flurry;

template <class Call>
void Guarded(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        engine::Debug::LogException(error);
    }
}

}  // namespace

void FlurryDelegate::Init(AnalyticsManager& manager) {
    if (initialized || engine::Application::isEditor() || engine::Application::isDebugBuild()) return;
    Flurry::Builder builder;
    Flurry::SetVersionName(engine::Application::version());
    const auto* config = CoreConfig::Instance();
    switch (config ? static_cast<int>(config->platform) : -1) {
        case static_cast<int>(CoreConfig::Platform::Google_PlayStore):
            builder.Build(manager.Flurry_Key_Android_GP);
            break;
        case static_cast<int>(CoreConfig::Platform::Amazon_AppStore):
            builder.Build(manager.Flurry_Key_Android_AMAZON);
            Flurry::UserProperties::Add("Platform", TarvoManager::IsTV() ? "TV" : "Mobile");
            break;
        case static_cast<int>(CoreConfig::Platform::Apple_AppStore):
            builder.Build(TarvoManager::IsTV() ? manager.Flurry_Key_tvOS : manager.Flurry_Key_iOS);
            break;
        case static_cast<int>(CoreConfig::Platform::Distribution_Portal):
            builder.Build(manager.Flurry_key_UDP);
            break;
        default:
            break;
    }
    initialized = true;
}

void FlurryDelegate::LogEvent(const std::string& name) {
    Guarded([&] { Flurry::LogEvent(name); });
}

void FlurryDelegate::LogEvent(const std::string& name, const std::vector<std::string>& parameters) {
    Guarded([&] { Flurry::LogEvent(name, ArrayToDictionary(parameters)); });
}

void FlurryDelegate::LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) {
    Guarded([&] {
        if (parameters.empty())
            Flurry::LogEvent(name, true);
        else
            Flurry::LogEvent(name, ArrayToDictionary(parameters), true);
    });
}

void FlurryDelegate::EndTimedEvent(const std::string& name) {
    Guarded([&] { Flurry::EndTimedEvent(name); });
}

}  // namespace Tarvo::Analytics
