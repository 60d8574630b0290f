// The game's advert buttons. The ads module decides whether an advert shows; a grant
// follows its callback, which may come after the screen that asked has been left, so it
// finds its screen again and grants only what needs none when that screen is gone.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"

class CallAds final : public engine::Behaviour {
    ENGINE_COMPONENT("CallAds")
public:
    static constexpr int kRewardedCoins = 500;
    static constexpr int kFreeDownloadCurrency = 5000;

    // The store page of the maker's game that FreeDownload promotes.
    std::string promotedGamePage;

    // Rewarded video: "TotalCoins" + 500, and the main menu's balance follows.
    void CallRewardedAds();
    // Rewarded video: the browsed hero becomes playable for the rest of the run.
    void CallUnlockAvenger();
    // Rewarded video that grants nothing.
    void CallResumeGame();
    void showInterstitialsOnPause();
    // No advert: "Currency" + 5000, then the promoted game's store page.
    void FreeDownload();

protected:
    void Awake() override;
};

// A banner hook at the top of a screen; it only writes debug lines.
class BannerAdsTop final : public engine::Behaviour {
    ENGINE_COMPONENT("BannerAdsTop")
public:
    void ShowAdmobBannerAdsTop();

protected:
    void Start() override;
};
