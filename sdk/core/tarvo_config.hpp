// The SDK configuration record of one application that the backend's editor-configuration
// endpoint answers. Every nested record exists, empty, with its parent, so no member is
// ever absent. The network credentials it carries are read and dropped: never logged,
// never stored.
#pragma once

#include <string>

#include "sdk/data/json_members.hpp"

struct TarvoConfig {
    struct Ads {
        struct Chartboost {
            std::string AppId;
            std::string AppSignature;
            TARVO_JSON_MEMBERS(Chartboost, AppId, AppSignature)
        };
        struct AdMob {
            std::string AppId;
            std::string AppSecret;
            TARVO_JSON_MEMBERS(AdMob, AppId, AppSecret)
        };
        Chartboost chartboost;
        AdMob adMob;
        TARVO_JSON_MEMBERS(Ads, chartboost, adMob)
    };
    struct Analytics {
        struct Flurry {
            std::string APIKey;
            TARVO_JSON_MEMBERS(Flurry, APIKey)
        };
        Flurry flurry;
        TARVO_JSON_MEMBERS(Analytics, flurry)
    };
    struct StoreInfo {
        struct AmazonAppStore {
            std::string ASIN;
            TARVO_JSON_MEMBERS(AmazonAppStore, ASIN)
        };
        struct GooglePlayStore {
            std::string packageId;
            TARVO_JSON_MEMBERS(GooglePlayStore, packageId)
        };
        struct AppleAppStore {
            std::string AppleId;
            TARVO_JSON_MEMBERS(AppleAppStore, AppleId)
        };
        AmazonAppStore amazonAppStore;
        GooglePlayStore googlePlayStore;
        AppleAppStore appleAppStore;
        TARVO_JSON_MEMBERS(StoreInfo, amazonAppStore, googlePlayStore, appleAppStore)
    };

    std::string packageId;
    std::string platform;
    Ads ads;
    Analytics analytics;
    StoreInfo storeInfo;
    TARVO_JSON_MEMBERS(TarvoConfig, packageId, platform, ads, analytics, storeInfo)

    // The record's default text form, as the log shows it.
    static constexpr const char* kTypeName = "TarvoConfig";
};
