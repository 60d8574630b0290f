#include "game/call_ads.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "game/boat_selection_page_handler.hpp"
#include "game/front_end_data.hpp"
#include "game/main_menu_handler.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "sdk/ads/ads_core.hpp"

using Tarvo::Core::Modules::Ads_Core;

void CallAds::Awake() {
    engine::Inspector::Register(*this)
        .Operation("CallRewardedAds", "Rewarded video for 500 coins", [this] { CallRewardedAds(); })
        .Operation("CallUnlockAvenger", "Rewarded video that makes the browsed hero playable for this run",
                   [this] { CallUnlockAvenger(); })
        .Operation("CallResumeGame", "Rewarded video that grants nothing", [this] { CallResumeGame(); })
        .Operation("showInterstitialsOnPause", "Asks the ads module for an interstitial",
                   [this] { showInterstitialsOnPause(); })
        .Operation("FreeDownload", "Adds 5000 currency and opens the promoted game's store page",
                   [this] { FreeDownload(); })
        .Field("promotedGamePage", "The store page FreeDownload opens", &promotedGamePage);
}

// The callbacks hold nothing of this screen: they may run after it has gone.
void CallAds::CallRewardedAds() {
    Ads_Core::ShowRewarded([](bool /*watched*/) {
        Progress::AddCoins(kRewardedCoins);
        if (auto* menu = MainMenuHandler::Instance()) menu->UpdateCoins();
    });
}

void CallAds::CallUnlockAvenger() {
    Ads_Core::ShowRewarded([](bool /*watched*/) {
        // The unlock is a method of the page, so with no page there is nothing to call and the
        // hero stays as it was.
        if (auto* page = BoatSelectionPageHandler::Instance()) {
            page->UnlockAdShip();
            page->CallDebug();
        }
    });
}

void CallAds::CallResumeGame() {
    Ads_Core::ShowRewarded([](bool /*watched*/) {});
}

void CallAds::showInterstitialsOnPause() { Ads_Core::ShowInterstitial(); }

void CallAds::FreeDownload() {
    Progress::AddCurrency(kFreeDownloadCurrency);
    OpenAddress(promotedGamePage, "the promoted game's store page");
}

void BannerAdsTop::Start() {
    engine::Debug::LogDebug("Show Banner Ads At Start");
    Invoke([this] { ShowAdmobBannerAdsTop(); }, 0.1f);
}

void BannerAdsTop::ShowAdmobBannerAdsTop() { engine::Debug::LogDebug("Banner Top"); }
