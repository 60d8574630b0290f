#include "sdk/ads/chartboost/chartboost_ad_delegate.hpp"

#include "engine/core/assert.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "platform/chartboost/chartboost.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Ads::CB {

using Core::Ads::AdDelegateState;
using platform::chartboost::CBLocation;

void EnsureChartboost() {
    using platform::chartboost::Chartboost;
    if (!Chartboost::isInitialized()) Chartboost::Create()->SetEnabled(true);
}

ChartboostAdDelegate::ChartboostAdDelegate(const CBLocation& location, std::string placement)
    : AdDelegate(std::move(placement), location.name()), Location(location) {}

void ChartboostAdDelegate::OnCached(const CBLocation* location, std::string_view logPrefix) {
    if (location != &Location) return;
    engine::Debug::Log(logPrefix, location->name());
    if (State() != AdDelegateState::Showing) SetState(AdDelegateState::Loaded);
}

void ChartboostAdDelegate::OnFailed(const CBLocation* location, platform::chartboost::CBImpressionError error,
                                    std::string_view logPrefix) {
    if (location != &Location) return;
    engine::Debug::Log(logPrefix, location->name());
    engine::Debug::LogError(Name(error));
    if (State() != AdDelegateState::Showing) SetState(AdDelegateState::Free);
}

void ChartboostAdDelegate::OnClosed(const CBLocation* location) {
    // Compares addresses, not names: a different location object with an equal name does not
    // match, and neither does null.
    if (location == &Location) SetState(AdDelegateState::Free);
}

void ChartboostAdDelegate::LoadTurn() {
    try {
        EnsureChartboost();
        LoadAd();
    } catch (const std::exception& error) {
        engine::Debug::LogException(error);
    }
}

// While `running` is still active its own handle comes back and `loop` is dropped, so repeated
// calls do not stack up loops.
engine::RoutineHandle ChartboostAdDelegate::HostLoop(engine::RoutineHandle running, engine::Routine loop) {
    if (engine::World::Current().IsRunning(running)) return running;
    auto* manager = TarvoManager::Instance();
    ENGINE_ASSERT(manager, "load loops run on the SDK manager: register the SDK content (its template) first");
    return manager->StartRoutine(std::move(loop));
}

}  // namespace Tarvo::Ads::CB
