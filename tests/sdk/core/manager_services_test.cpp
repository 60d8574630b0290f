#include <gtest/gtest.h>

#include "engine/core/application.hpp"
#include "engine/core/scene.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_builder.hpp"
#include "sdk/ads/cross_promotions_core.hpp"
#include "sdk/ads/vast_ads_core.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::CoreConfig;
using Tarvo::TarvoManager;
using namespace sdk_test;

namespace {

using engine::testing::OnDevice;

// Stands in for the ad module and writes down what the manager asks of it.
class RecordingVastAds final : public VastAds_Core {
public:
    std::string_view TypeName() const override { return "RecordingVastAds"; }

protected:
    // Makes the module the receiver as soon as it is loaded. The tests place a manager with an
    // empty module list, and the forwarding still reaches it.
    void OnLoad() override { SetInstance(this); }
    bool IsAdAvailable(const std::string&) override { return true; }
    bool IsSingleViewOnScreen(const std::string&) override { return false; }
    void ShowAd(const std::string& location) override { Calls().push_back("VastAds.ShowAd " + location); }
    void CloseAd() override { Calls().push_back("VastAds.CloseAd"); }
};

class RecordingCrossPromotions final : public Tarvo::Core::Modules::CrossPromotions_Core {
public:
    std::string_view TypeName() const override { return "RecordingCrossPromotions"; }

protected:
    void OnLoad() override { SetInstance(this); }
    void RegisterLocation(const std::optional<std::string>& location) override {
        // A missing location is recorded as "(none)", so a call without one still leaves a trace
        // in the list.
        Calls().push_back("CrossPromotions.RegisterLocation " + location.value_or("(none)"));
    }
};

// Cross promotions load first: the forwarding order is fixed, not the loading order.
void LoadLocationReceivers() {
    engine::ConfigAssets::RegisterType<RecordingVastAds>("RecordingVastAds");
    engine::ConfigAssets::RegisterType<RecordingCrossPromotions>("RecordingCrossPromotions");
    LoadModule("RecordingCrossPromotions", "CrossPromotions");
    LoadModule("RecordingVastAds", "VastAds");
}

// The SDK does not know this enum. SetSceneLocation gets its text through the Name overload below,
// which must stay in the same namespace as Spot to be found by argument-dependent lookup.
enum class Spot { LevelSelection };
std::string_view Name(Spot) { return "LevelSelection"; }

}  // namespace

TEST(TarvoManagerSceneLocation, KeepsTheLocationAndForwardsItInOrder) {
    engine::testing::TestApp app(OnDevice("fire-tv"));
    LoadLocationReceivers();
    PlaceManager({});
    // Nothing has been registered yet, so the result is an empty optional and not an empty string.
    EXPECT_FALSE(TarvoManager::CurrentSceneLocation());
    TarvoManager::RegisterSceneLocation("MainMenu");
    EXPECT_EQ(TarvoManager::CurrentSceneLocation(), "MainMenu");
    EXPECT_TRUE(app.LogContains("Registering scene location : MainMenu"));
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"VastAds.ShowAd MainMenu", "CrossPromotions.RegisterLocation MainMenu"}));
}

TEST(TarvoManagerSceneLocation, WithoutReceiversNothingElseChanges) {
    engine::testing::TestApp app;
    PlaceManager({});
    TarvoManager::SetSceneLocation(Spot::LevelSelection);
    EXPECT_EQ(TarvoManager::CurrentSceneLocation(), "LevelSelection");
    // The manager keeps the location, but with no cross promotion module loaded that side has
    // none.
    EXPECT_FALSE(Tarvo::Core::Modules::CrossPromotions_Core::CurentLocation());
    // These static calls have no instance behind them and must still return, with false as the
    // answer to the question.
    VastAds_Core::ResumeAds();
    EXPECT_FALSE(VastAds_Core::ShouldDisablePromos("Gameplay"));
}

TEST(TarvoManagerSceneLocation, ALocationRegisteredBeforeTheCrossPromotionModuleAppliesWhenEnabled) {
    engine::testing::TestApp app;
    PlaceManager({});
    TarvoManager::RegisterSceneLocation("MainMenu");
    engine::ConfigAssets::RegisterType<RecordingCrossPromotions>("RecordingCrossPromotions");
    LoadModule("RecordingCrossPromotions", "CrossPromotions");
    // Enabling is the step that applies the location kept by the manager. The single entry
    // expected below shows that it is passed on once, not once for loading and again for enabling.
    Tarvo::Core::Modules::CrossPromotions_Core::SetEnable(true);
    EXPECT_EQ(Calls(), std::vector<std::string>{"CrossPromotions.RegisterLocation MainMenu"});
    EXPECT_EQ(Tarvo::Core::Modules::CrossPromotions_Core::CurentLocation(), "MainMenu");
}

TEST(TarvoManagerLinks, OpensTheBrowserOnOtherDevices) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    Tarvo::RegisterSdkContent();
    ASSERT_NE(TarvoManager::Instance(), nullptr);
    TarvoManager::OpenPrivacyPolicy();
    TarvoManager::OpenTermsOfService();
    // Both addresses come from the loaded configuration and are opened in the order of the calls,
    // with no panel made.
    EXPECT_EQ(engine::Application::OpenedURLs(), (std::vector<std::string>{CoreConfig::Instance()->PrivacyPolicyUrl,
                                                                           CoreConfig::Instance()->TermsOfServiceUrl}));
    EXPECT_EQ(engine::GameObject::Find("QRPanel(Clone)"), nullptr);
}

TEST(TarvoManagerLinks, ShowsTheQrPanelOnTvAndRestoresFocusWhenClosed) {
    engine::testing::TestApp app(OnDevice("fire-tv"));
    Tarvo::RegisterSdkContent();
    auto* events = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto* canvas = engine::ui::MakeCanvas("Menu");
    auto* play = engine::ui::MakeButton(canvas, "Play", engine::ui::kCenter, {0, 0}, {200, 80}, "Play", {}, nullptr);
    auto* manager = TarvoManager::Instance();
    ASSERT_NE(manager, nullptr);
    // This selection is what has to come back when the panel closes, so it is set before the panel
    // opens.
    events->SetSelectedGameObject(play->gameObject());

    TarvoManager::OpenPrivacyPolicy();
    auto* panel = engine::GameObject::Find("QRPanel(Clone)");
    ASSERT_NE(panel, nullptr);
    // The panel hangs below the manager's object, not below the menu's canvas.
    EXPECT_EQ(panel->parent(), manager->gameObject());
    auto* close = panel->GetComponentInChildren<engine::Button>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(events->currentSelectedGameObject(), close->gameObject());
    // On a TV the panel takes the place of the browser, so no address may be opened as well.
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());

    // The routine keeps focus on the panel's button.
    events->SetSelectedGameObject(play->gameObject());
    // Focus was just moved back to the menu; these frames give the panel's routine time to take it
    // again.
    app.Frames(3);
    EXPECT_EQ(events->currentSelectedGameObject(), close->gameObject());

    close->Press();
    // One frame after the press the panel must be gone and the earlier selection restored.
    app.Frames(1);
    EXPECT_EQ(engine::GameObject::Find("QRPanel(Clone)"), nullptr);
    EXPECT_EQ(events->currentSelectedGameObject(), play->gameObject());
    // Runs on to show that the routine has ended with its panel; if it were still active, focus
    // would not stay on the menu button.
    app.Frames(3);
    EXPECT_EQ(events->currentSelectedGameObject(), play->gameObject());
}

TEST(TarvoManagerInstalledApps, OwnIdentifierOffAndroidAndTheEditor) {
    engine::testing::TestApp app;
    auto* manager = PlaceManager({});
    // Outside Android and the editor there is no list to ask for, and the app still reports
    // itself.
    EXPECT_EQ(manager->GetInstalledApps(), (std::vector<std::string>{engine::Application::identifier()}));
}

TEST(TarvoManagerInstalledApps, EditorReportsTheSimulatedList) {
    engine::testing::TestApp app(OnDevice("editor"));
    Tarvo::RegisterSdkContent();
    // The list names com.a twice. Duplicates are kept and the app's own identifier is added at the
    // end, which gives four entries.
    LoadModule("CoreConfig", "CoreConfig", {{"simulatedInstalledApps", {"com.a", "com.b", "com.a"}}});
    auto* manager = PlaceManager({});
    EXPECT_EQ(manager->GetInstalledApps(),
              (std::vector<std::string>{"com.a", "com.b", "com.a", engine::Application::identifier()}));
}

TEST(TarvoManagerInstalledApps, FailingBridgeOnAndroidCountsAsNoApps) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    auto* manager = PlaceManager({});
    // The bridge call fails here, which is logged and treated as an empty list. The own identifier
    // is still added, so the result has one entry and never none.
    EXPECT_EQ(manager->GetInstalledApps(), (std::vector<std::string>{engine::Application::identifier()}));
    EXPECT_TRUE(app.LogContains("a_getListOfInstalledApps failed"));
}

TEST(TarvoManagerEditingAids, AddModuleOnlyInsideTheEditor) {
    {
        // The block ends this app before the editor one is built, and the types are then
        // registered again for the new app.
        engine::testing::TestApp app;
        RegisterFakeTypes();
        auto* manager = PlaceManager({});
        manager->AddModule(LoadModule("RecordingModule", "A"));
        EXPECT_TRUE(manager->modules.empty());
    }
    engine::testing::TestApp app(OnDevice("editor"));
    RegisterFakeTypes();
    auto* manager = PlaceManager({});
    auto* a = LoadModule("RecordingModule", "B");
    manager->AddModule(a);
    // Adding the same module again changes nothing, so the list stays at one entry.
    manager->AddModule(a);
    ASSERT_EQ(manager->modules.size(), 1u);
    EXPECT_EQ(manager->modules[0].Get(), a);
}
