// The video-ads module slot: follows the scene location and shows video adverts inside
// screens on TV devices through a concrete module. Without one every entry point is a no-op.
// The gate, in order: an active proxy-network peer while the remote switch is off, a device
// that is not a TV, no enabled module, then the module's own answer.
#pragma once

#include <optional>
#include <string>

#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"
#include "sdk/remote/rc_variable.hpp"

class VastAds_Core : public Tarvo::Core::Modules::Module {
public:
    static VastAds_Core* Instance();

    // No location closes any video ad.
    static void RegisterSceneLocation(const std::optional<std::string>& location);
    // Re-applies the SDK manager's current scene location.
    static void ResumeAds();
    // Whether the video ad at this location is the only view on screen.
    static bool ShouldDisablePromos(const std::string& location);

protected:
    static void SetInstance(VastAds_Core* instance);
    static bool CanShowAds(const std::string& location);
    // Whether an active proxy-network peer sees video ads ("show_vfrads_for_brightdata_peers").
    static Tarvo::RemoteConfiguration::RC_Variable<bool>& show_vfrads_for_brightdata_peers();

    virtual bool IsAdAvailable(const std::string& location) = 0;
    virtual bool IsSingleViewOnScreen(const std::string& location) = 0;
    virtual void ShowAd(const std::string& location) = 0;
    virtual void CloseAd() = 0;
    virtual void OnVideoPlayerStateChanged(bool /*isPlaying*/) {}

    std::optional<std::string> currentLocation;

private:
    struct VideoAdsState;
    static VideoAdsState& State();
};
