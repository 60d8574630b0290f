#include "sdk/ads/mediation/ad_delegate_multiplexer.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/assert.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Ads {
namespace {

using Core::Ads::AdDelegate;
using Core::Ads::AdDelegateState;

// Real time, so the loop keeps going while the game's time is paused.
constexpr float kBusyWait = 5;
constexpr float kReadyWait = 30;
constexpr float kRetryWait = 10;

void LogAbout(const char* what, const AdDelegate& delegate) {
    engine::Debug::Log(std::string("AdManager >> ") + what + delegate.network + " for placement " + delegate.placement);
}

}  // namespace

AdDelegateMultiplexer::AdDelegateMultiplexer(AdManager::Type type, std::vector<std::shared_ptr<AdDelegate>> delegates,
                                             float loadTimeLimit)
    : adDelegates(std::move(delegates)), _type(type), loadTimeLimit_(loadTimeLimit), outcomes_(adDelegates.size()) {}

bool AdDelegateMultiplexer::IsReady() {
    return std::any_of(adDelegates.begin(), adDelegates.end(),
                       [](const auto& delegate) { return delegate->IsReady(); });
}

bool AdDelegateMultiplexer::IsLoading() const {
    return std::any_of(adDelegates.begin(), adDelegates.end(),
                       [](const auto& delegate) { return delegate->State() == AdDelegateState::Loading; });
}

bool AdDelegateMultiplexer::IsShowing() const {
    return std::any_of(adDelegates.begin(), adDelegates.end(),
                       [](const auto& delegate) { return delegate->State() == AdDelegateState::Showing; });
}

AdDelegateState AdDelegateMultiplexer::PublishedState() {
    if (IsShowing()) return AdDelegateState::Showing;
    if (IsReady()) return AdDelegateState::Loaded;
    if (IsLoading()) return AdDelegateState::Loading;
    return AdDelegateState::Free;
}

void AdDelegateMultiplexer::LoadAd() {
    if (adDelegates.empty()) {
        engine::Debug::Log(std::string("AdManager >> No Waterfall for ") + std::string(Name(_type)) +
                           " Ads terminating download");
        return;
    }
    _isCaching = true;
    if (loop_ && engine::World::Current().IsRunning(loop_)) return;
    auto* manager = TarvoManager::Instance();
    ENGINE_ASSERT(manager, "the load loop runs on the SDK manager: start the ads module from the manager");
    loop_ = manager->StartRoutine(LoadLoop(std::static_pointer_cast<AdDelegateMultiplexer>(weak_from_this().lock())));
}

void AdDelegateMultiplexer::StopLoading() {
    for (const auto& delegate : adDelegates) delegate->StopLoading();
    _isCaching = false;
}

engine::Routine AdDelegateMultiplexer::ShowAd() {
    const auto ready =
        std::find_if(adDelegates.begin(), adDelegates.end(), [](const auto& delegate) { return delegate->IsReady(); });
    return ShowFirstReady(ready == adDelegates.end() ? nullptr : *ready);
}

engine::Routine AdDelegateMultiplexer::ShowFirstReady(std::shared_ptr<AdDelegate> delegate) {
    if (!delegate) co_return;
    auto show = delegate->ShowAd();
    co_yield show;
}

engine::Routine AdDelegateMultiplexer::LoadLoop(std::shared_ptr<AdDelegateMultiplexer> self) {
    ENGINE_ASSERT(self, "create multiplexers with std::make_shared so that the load loop can keep its waterfall");
    auto& delegates = self->adDelegates;
    bool newCycle = true;
    while (self->_isCaching) {
        co_yield nullptr;
        if (self->IsLoading() || self->IsShowing()) {
            co_yield engine::WaitForSecondsRealtime{kBusyWait};
            continue;
        }
        if (self->IsReady()) {
            co_yield engine::WaitForSecondsRealtime{kReadyWait};
            continue;
        }
        // Counts start at 0, so the first turn always refills.
        if (std::none_of(delegates.begin(), delegates.end(), [](const auto& d) { return d->cacheCount >= 1; }))
            for (const auto& delegate : delegates) delegate->cacheCount = delegate->cacheLimit;

        for (std::size_t index = 0; index < delegates.size(); ++index) {
            const auto& delegate = delegates[index];
            if (newCycle && delegate->cacheCount <= 0) continue;
            LogAbout("Loading ad : ", *delegate);
            try {
                delegate->LoadAd();
            } catch (const std::exception& error) {
                // The attempt fails; the loop goes on.
                engine::Debug::LogException(error);
            }
            // A network that never reports the outcome would hold the loop at this delegate.
            const double deadline = engine::Time::realtimeAsDouble() + self->loadTimeLimit_;
            bool timedOut = false;
            while (delegate->State() == AdDelegateState::Loading) {
                if (engine::Time::realtimeAsDouble() >= deadline) {
                    timedOut = true;
                    LogAbout("Ad Loading timed out : ", *delegate);
                    delegate->StopLoading();
                    delegate->SetState(AdDelegateState::Free);
                    break;
                }
                co_yield nullptr;
            }
            if (newCycle) --delegate->cacheCount;
            auto& outcome = self->outcomes_[index];
            outcome.realtime = engine::Time::realtimeAsDouble();
            if (delegate->IsReady()) {
                outcome.kind = LoadOutcome::Kind::Loaded;
                LogAbout("Ad Loaded : ", *delegate);
                break;
            }
            outcome.kind = timedOut ? LoadOutcome::Kind::TimedOut : LoadOutcome::Kind::Failed;
            LogAbout("Ad Loading failed : ", *delegate);
        }
        engine::Debug::Log("AdManager >> One cycle complete");
        newCycle = self->IsReady();
        if (!newCycle) {
            engine::Debug::Log("AdManager >> Recache in the same cycle");
            co_yield engine::WaitForSecondsRealtime{kRetryWait};
        }
    }
}

}  // namespace Tarvo::Ads
