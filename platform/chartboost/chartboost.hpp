// The advertising network's client library: one object in the scene that caches and shows
// interstitials and rewarded videos per location and reports every outcome through
// class-wide events, always on the main thread and never inside the call that asked.
// Behind it is a simulated network (see simulated_network.hpp).
#pragma once

#include <cstdint>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "platform/chartboost/cb_impression_error.hpp"
#include "platform/chartboost/cb_location.hpp"

namespace platform::chartboost {

class Chartboost final : public engine::Behaviour {
    ENGINE_COMPONENT("Chartboost")
public:
    // False until Create has made the library's object.
    static bool isInitialized();
    // Makes the library's object (once; later calls return it). It survives scene changes.
    static Chartboost* Create();

    // Each cache request of an initialised library ends with exactly one cache or
    // load-failure event for its location; before Create it is refused with an error line.
    static void cacheInterstitial(const CBLocation& location);
    static bool hasInterstitial(const CBLocation& location);
    // Every show ends with exactly one close event for its location: when the player
    // dismisses the advert, or at once, after a load-failure event, when it cannot be shown
    // (nothing cached, or another advert on screen).
    static void showInterstitial(const CBLocation& location);
    static void cacheRewardedVideo(const CBLocation& location);
    static bool hasRewardedVideo(const CBLocation& location);
    // A completion event precedes the close event when the video was watched to its end.
    static void showRewardedVideo(const CBLocation& location);

    static engine::Event<const CBLocation*>& didCacheInterstitial();
    static engine::Event<const CBLocation*, CBImpressionError>& didFailToLoadInterstitial();
    static engine::Event<const CBLocation*>& didCloseInterstitial();
    static engine::Event<const CBLocation*>& didCacheRewardedVideo();
    static engine::Event<const CBLocation*, CBImpressionError>& didFailToLoadRewardedVideo();
    static engine::Event<const CBLocation*>& didCloseRewardedVideo();
    static engine::Event<const CBLocation*, std::int32_t>& didCompleteRewardedVideo();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace platform::chartboost
