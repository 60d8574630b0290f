// The ad manager against the real backend on loopback and the simulated network: the
// configuration's road from the backend to the waterfalls, the stored copy, and the device stop.
#include "sdk/ads/mediation/ad_manager.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/text.hpp"
#include "platform/android/native_library.hpp"
#include "platform/chartboost/simulated_network.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/ads/mediation/ad_delegate_multiplexer.hpp"
#include "sdk/ads/mediation/mediation_content.hpp"
#include "sdk/ads/mediation/mediation_debugger.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using nlohmann::json;
using Tarvo::Ads::AdManager;
using Tarvo::Core::Modules::Ads_Core;

constexpr const char* kPackage = "com.tarvo.hexabrawl";

// A network whose start fails, to show that it still takes part.
class FailingNetwork final : public Tarvo::Ads::AdNetwork {
public:
    std::string_view TypeName() const override { return "FailingNetwork"; }
    void Init(AdManager&) override { throw std::runtime_error("no account settings"); }
    std::shared_ptr<Tarvo::Core::Ads::AdDelegate> CreateInterstitialDelegate(const AdDelegateMetadata*) override {
        return nullptr;
    }
    std::shared_ptr<Tarvo::Core::Ads::AdDelegate> CreateRewardedDelegate(const AdDelegateMetadata*) override {
        return nullptr;
    }
    std::vector<std::shared_ptr<Tarvo::Core::Ads::BannerDelegate>> CreateBannerDelegates() override { return {}; }

protected:
    void OnLoad() override {}
};

std::string Field(const char* type, const char* name) {
    return engine::Inspector::Read(type, name).value_or("<unpublished>");
}

std::size_t ErrorLines() {
    std::size_t count = 0;
    for (const auto& line : engine::Debug::Captured())
        if (line.level == engine::LogLevel::Error) ++count;
    return count;
}

class AdManagerTest : public ::testing::Test {
protected:
    static engine::ApplicationOptions OnPhone(const char* device = "android-phone", bool development = false) {
        engine::ApplicationOptions options;
        options.device = device;
        options.development = development;
        return options;
    }

    void SetAds(const json& document) {
        service->storage().SetConfig({kPackage, "Google_PlayStore"}, backend::ConfigKind::Advertising, document.dump());
    }
    void SetPreConfiguration(const json& document) {
        service->storage().SetConfig({kPackage, "Google_PlayStore"}, backend::ConfigKind::PreConfiguration,
                                     document.dump());
    }

    // The SDK with the core configuration and the ad manager over `networks`, as the game
    // starts it; steps until the units are built (or `untilBuilt` is false).
    void Start(json networks = json::array({"modules/AdNetwork_CB.json"}), bool untilBuilt = true) {
        platform::android::InstallNativeLibrary();
        Tarvo::RegisterSdkContent();
        Tarvo::Ads::CB::RegisterChartboostContent();
        Tarvo::Ads::RegisterMediationContent();
        engine::ConfigAssets::RegisterType<FailingNetwork>("FailingNetwork");
        engine::ConfigAssets::LoadFromJson("test/Failing.json",
                                           R"({"type": "FailingNetwork", "networkName": "failing"})");
        auto* config = sdk_test::LoadModule<Tarvo::CoreConfig>(
            "CoreConfig", "CoreConfig",
            {{"BackendUrl", service->BaseUrl()}, {"ExtraCertificateAuthorities", certificates.authority.string()}});
        module = sdk_test::LoadModule<AdManager>("AdManager", "AdManager", {{"AdNetworks", networks}});
        ASSERT_NE(module, nullptr);
        auto* manager = sdk_test::PlaceManager({config, module});
        Ads_Core::RegisterWithInspector(*manager);
        if (!untilBuilt) return;
        ASSERT_TRUE(nettest::StepUntil(*app, [] { return Built(); }));
        app->Frames(2);  // the load loops ask after a frame
    }
    static bool Built() { return AdManager::Waterfall(AdManager::Type::Rewarded) != nullptr; }
    void Restart() {
        app.reset();
        app = std::make_unique<engine::testing::TestApp>(OnPhone());
    }

    engine::testing::TempDirectory directory;
    engine::testing::TempDirectory data;
    engine::testing::TestCertificates certificates{directory.path()};
    std::unique_ptr<backend_test::RunningBackend> service =
        std::make_unique<backend_test::RunningBackend>(data.path(), certificates.localhost);
    std::unique_ptr<engine::testing::TestApp> app = std::make_unique<engine::testing::TestApp>(OnPhone());
    AdManager* module = nullptr;
};

TEST_F(AdManagerTest, TheBackendsDocumentBuildsTheWaterfallsInNetworkThenDocumentOrder) {
    SetAds({{"version", 7},
            {"default",
             {{{"placementId", "Start"}, {"cacheLimit", 2}},
              {{"placementId", "Second"}, {"network", "unlisted"}},
              {{"placementId", "Late"}, {"cacheLimit", 1}}}},
            {"middle", {{"level", {{"placementId", "Middle"}}}}},  // an object's member values are entries too
            {"rewarded", {{{"type", "rewarded"}, {"placementId", "Video"}}}}});
    Start();
    EXPECT_EQ(Field("AdManager", "ConfigSource"), "fetched");
    EXPECT_EQ(Field("AdManager", "ConfigVersion"), "7");
    EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"),
              "chartboost/default/Start/2/Loading, chartboost/default/Late/1/Free, chartboost/middle/Middle/999/Free");
    EXPECT_EQ(Field("AdManager", "RewardedWaterfall"), "chartboost/rewarded/Video/999/Loading");
    EXPECT_EQ(json::parse(engine::PlayerPrefs::GetString("ad_config"))["version"], 7);
    nettest::PacedSeconds(*app, 1.5);
    EXPECT_EQ(Field("Ads_Core", "InterstitialState"), "Loaded");
}

// Two locations in one waterfall: the first never fills, so the second's advert is the one
// cached, and the first is free to try again rather than marked loaded with no advert.
TEST_F(AdManagerTest, AnEntryThatRarelyFillsGivesWayToTheNextAndStaysFree) {
    std::string error;
    platform::chartboost::SimulatedNetwork::UseSettings(*platform::chartboost::ParseNetworkSettings(
        json::parse(R"({"locations": {"Start": {"fill": 0}, "Middle": {"fill": 1}}})"), error));
    SetAds({{"version", 2},
            {"default",
             {{{"type", "interstitial"}, {"placementId", "Start"}, {"cacheLimit", 2}},
              {{"type", "interstitial"}, {"placementId", "Middle"}, {"cacheLimit", 1}}}}});
    Start();
    nettest::PacedSeconds(*app, 3);
    EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"),
              "chartboost/default/Start/2/Free, chartboost/default/Middle/1/Loaded");
    EXPECT_EQ(Field("Ads_Core", "InterstitialState"), "Loaded");
    EXPECT_TRUE(app->LogContains("AdManager >> Ad Loading failed : chartboost for placement default"));
    EXPECT_TRUE(app->LogContains("AdManager >> Ad Loaded : chartboost for placement default"));
}

TEST_F(AdManagerTest, WithoutAnyDocumentEachNetworkGivesItsDefaultUnit) {
    SetPreConfiguration({{"ad_config_url", nullptr}});
    Start();
    EXPECT_EQ(Field("AdManager", "ConfigSource"), "defaults");
    EXPECT_EQ(Field("AdManager", "ConfigVersion"), "(none)");
    EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"), "chartboost/default/Default/99/Loading");
    EXPECT_EQ(Field("AdManager", "RewardedWaterfall"), "chartboost/default/Default/99/Loading");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("ad_config"));
}

// The stored copy is what a failed or unusable answer falls back on, and is rewritten only
// for another version.
TEST_F(AdManagerTest, TheStoredCopyIsKeptByVersionAndUsedWhenTheAnswerIsNoDocument) {
    struct Case {
        const char* stored;
        json fetched;  // null: the pre-configuration names no address
        const char* source;
        const char* version;
        const char* waterfall;
        bool rewritten;
        std::size_t errors;
    };
    const json fresh = {{"version", 2.0}, {"default", {{{"placementId", "Fresh"}}}}};
    const char* kept = R"({"version":2,"default":[{"placementId":"Kept"}]})";
    const std::vector<Case> cases{
        {kept, fresh, "fetched", "2.0", "chartboost/default/Fresh/999/Loading", false, 0},  // equal in value
        {R"({"version":"2","default":[]})", fresh, "fetched", "2.0", "chartboost/default/Fresh/999/Loading", true, 0},
        {R"({"default":[]})", fresh, "fetched", "2.0", "chartboost/default/Fresh/999/Loading", true, 0},
        {"{not json", fresh, "fetched", "2.0", "chartboost/default/Fresh/999/Loading", true, 0},
        {"[1, 2]", fresh, "fetched", "2.0", "chartboost/default/Fresh/999/Loading", true, 0},
        {kept, nullptr, "stored", "2", "chartboost/default/Kept/999/Loading", false, 0},
        {R"({"version":"v3","default":[]})", nullptr, "stored", "\"v3\"", "(none)", false, 0},
        {"{not json", nullptr, "defaults", "(none)", "chartboost/default/Default/99/Loading", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.fetched.dump());
        Restart();
        engine::PlayerPrefs::SetString("ad_config", c.stored);
        if (c.fetched.is_null())
            SetPreConfiguration({{"ad_config_url", nullptr}});
        else {
            SetPreConfiguration(json::object());
            SetAds(c.fetched);
        }
        const auto errorsBefore = ErrorLines();
        Start();
        EXPECT_EQ(Field("AdManager", "ConfigSource"), c.source);
        EXPECT_EQ(Field("AdManager", "ConfigVersion"), c.version);
        EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"), c.waterfall);
        const auto stored = engine::PlayerPrefs::GetString("ad_config");
        if (c.rewritten)
            EXPECT_EQ(json::parse(stored)["default"][0]["placementId"], "Fresh");
        else
            EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(ErrorLines() - errorsBefore, c.errors);
    }
}

// The backend merges a studio's document into an object, so the broken answer comes from a
// server of its own that the pre-configuration names.
TEST_F(AdManagerTest, AnAnswerThatIsNotAnObjectKeepsTheStoredCopyWithOneErrorLine) {
    engine::testing::LoopbackServer broken;
    engine::testing::ScriptedAnswer notAnObject;
    notAnObject.body = "[1, 2]";
    broken.Answer(notAnObject);
    SetPreConfiguration({{"ad_config_url", broken.Url("/bad")}});
    const char* kept = R"({"version":2,"default":[{"placementId":"Kept","cacheLimit":3}]})";
    engine::PlayerPrefs::SetString("ad_config", kept);
    Start();
    EXPECT_EQ(broken.Requests().size(), 1u);
    EXPECT_EQ(Field("AdManager", "ConfigSource"), "stored");
    EXPECT_EQ(Field("AdManager", "ConfigVersion"), "2");
    EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"), "chartboost/default/Kept/3/Loading");
    EXPECT_EQ(engine::PlayerPrefs::GetString("ad_config"), kept);
    std::vector<std::string> errors;
    for (const auto& line : engine::Debug::Captured())
        if (line.level == engine::LogLevel::Error) errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("The advertising configuration is not a JSON object"), std::string::npos) << errors[0];
}

TEST_F(AdManagerTest, AFailingNetworkIsLoggedAndStillTakesPart) {
    Start(json::array({"test/Failing.json", "modules/AdNetwork_CB.json"}), false);
    EXPECT_TRUE(app->LogContains("Failed to initialize failing ad network: no account settings"));
    EXPECT_EQ(Ads_Core::Instance(), module);
}

TEST_F(AdManagerTest, AnEmptyWaterfallIsPublishedAndNeverReady) {
    SetAds({{"version", 1}, {"default", json::array()}, {"rewarded", json::array()}});
    Start();
    EXPECT_EQ(Field("AdManager", "InterstitialWaterfall"), "(none)");
    EXPECT_TRUE(app->LogContains("AdManager >> No Waterfall for Interstitial Ads terminating download"));
    EXPECT_TRUE(app->LogContains("AdManager >> No Waterfall for Rewarded Ads terminating download"));
    EXPECT_EQ(Field("Ads_Core", "InterstitialState"), "Free");
    int afterAd = 0;
    Ads_Core::ShowInterstitial([&] { ++afterAd; });
    EXPECT_EQ(afterAd, 1);
}

TEST_F(AdManagerTest, OnWindowsTheModuleStopsAfterItsBaseStart) {
    app.reset();
    app = std::make_unique<engine::testing::TestApp>(OnPhone("windows"));
    Start(json::array({"modules/AdNetwork_CB.json"}), false);
    nettest::PacedSeconds(*app, 2);
    EXPECT_EQ(Ads_Core::Instance(), nullptr);
    for (const auto& request : service->Received()) EXPECT_NE(request.target, "/config/ads");
    for (const char* name : {"ConfigSource", "ConfigVersion", "InterstitialWaterfall", "RewardedWaterfall"})
        EXPECT_EQ(Field("AdManager", name), "(none)") << name;
    Ads_Core::ShowInterstitial(nullptr);
    EXPECT_TRUE(app->LogContains("Ads module not initialized yet"));
}

std::string Cell(const char* name) {
    auto* object = engine::GameObject::Find(name);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<missing " + std::string(name) + ">";
}

TEST_F(AdManagerTest, TheDebuggerListsEachWaterfallEntryAndWhereTheConfigurationCameFrom) {
    app.reset();
    app = std::make_unique<engine::testing::TestApp>(OnPhone("android-phone", true));
    std::string error;
    platform::chartboost::SimulatedNetwork::UseSettings(
        *platform::chartboost::ParseNetworkSettings(json::parse(R"({"locations": {"Start": {"fill": 0}}})"), error));
    SetAds(
        {{"version", "v9"},
         {"default", {{{"placementId", "Start"}, {"cacheLimit", 2}}, {{"placementId", "Middle"}, {"cacheLimit", 1}}}},
         {"rewarded", json::array()}});
    Start();
    nettest::PacedSeconds(*app, 3);
    ASSERT_EQ(engine::Inspector::Call("AdManager", "ShowDebugger", std::nullopt), engine::Inspector::CallResult::Ok);
    app->Frames(1);
    EXPECT_EQ(Field("AdManager", "DebuggerOpen"), "true");
    EXPECT_EQ(Cell("Source"), "Configuration: fetched, version \"v9\"");
    const std::vector<std::string> start{Cell("InterstitialRow0_1"), Cell("InterstitialRow0_2"),
                                         Cell("InterstitialRow0_3"), Cell("InterstitialRow0_4"),
                                         Cell("InterstitialRow0_5"), Cell("InterstitialRow0_6")};
    EXPECT_EQ(start, (std::vector<std::string>{"chartboost", "default", "Start", "1 of 2", "Free", start[5]}));
    EXPECT_TRUE(start[5].starts_with("failed ") && start[5].ends_with(" s ago")) << start[5];
    EXPECT_EQ(Cell("InterstitialRow1_5"), "Loaded");
    EXPECT_EQ(Cell("InterstitialRow2_1"), "");
    EXPECT_NE(Cell("RewardedHeading").find("no entries: nothing loads"), std::string::npos);

    ASSERT_EQ(engine::Inspector::Call("AdManager", "HideDebugger", std::nullopt), engine::Inspector::CallResult::Ok);
    app->Frames(1);
    EXPECT_EQ(engine::GameObject::Find("MediationDebugger"), nullptr);
    EXPECT_EQ(Field("AdManager", "DebuggerOpen"), "false");
}

TEST_F(AdManagerTest, TheDebuggerIsForDevelopmentBuildsOnly) {
    Start();
    EXPECT_EQ(engine::Inspector::Call("AdManager", "ShowDebugger", std::nullopt),
              engine::Inspector::CallResult::UnknownOperation);
    EXPECT_EQ(Field("AdManager", "ConfigSource"), "fetched");
}

}  // namespace
