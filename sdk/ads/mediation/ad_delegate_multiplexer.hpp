// One ad type's waterfall as a single ad unit: ready when any delegate is, shows the first
// ready one, and runs a load loop on the SDK manager that keeps one advert cached, trying
// the delegates in order and spreading loads over them by their cache limits.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/routine.hpp"
#include "sdk/ads/ad_delegate.hpp"
#include "sdk/ads/mediation/ad_manager.hpp"

namespace Tarvo::Ads {

class AdDelegateMultiplexer final : public Core::Ads::AdDelegate {
public:
    // How a delegate's last load attempt of the loop ended, and when (real time).
    struct LoadOutcome {
        enum class Kind { None, Loaded, Failed, TimedOut } kind = Kind::None;
        double realtime = 0;
    };

    // `loadTimeLimit`: seconds of real time one attempt may take before it counts as failed.
    AdDelegateMultiplexer(AdManager::Type type, std::vector<std::shared_ptr<Core::Ads::AdDelegate>> adDelegates,
                          float loadTimeLimit = 60);

    // Whether any delegate, in waterfall order, has an advert to show.
    bool IsReady() override;
    bool IsLoading() const;
    bool IsShowing() const override;
    // Showing when a delegate shows, else Loaded when one is ready, else Loading when one
    // loads, else Free.
    Core::Ads::AdDelegateState PublishedState() override;
    // Starts the load loop on the SDK manager (once); an empty waterfall logs that it has
    // nothing to load.
    void LoadAd() override;
    // Shows the first ready delegate to its end; ends at once when none is ready.
    engine::Routine ShowAd() override;
    // Stops every delegate's own loading; the loop ends at the top of its next turn.
    void StopLoading() override;

    AdManager::Type type() const { return _type; }
    const std::vector<std::shared_ptr<Core::Ads::AdDelegate>>& Delegates() const { return adDelegates; }
    // The outcome of the delegate at `index` of Delegates().
    const LoadOutcome& LastOutcome(std::size_t index) const { return outcomes_.at(index); }
    bool IsCaching() const { return _isCaching; }

protected:
    std::vector<std::shared_ptr<Core::Ads::AdDelegate>> adDelegates;

private:
    static engine::Routine LoadLoop(std::shared_ptr<AdDelegateMultiplexer> self);
    static engine::Routine ShowFirstReady(std::shared_ptr<Core::Ads::AdDelegate> delegate);

    bool _isCaching = false;
    AdManager::Type _type;
    float loadTimeLimit_;
    std::vector<LoadOutcome> outcomes_;
    engine::RoutineHandle loop_;
};

}  // namespace Tarvo::Ads
