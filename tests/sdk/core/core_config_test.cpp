#include "sdk/core/core_config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/tokens.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_config.hpp"
#include "sdk/data/cindra_utils.hpp"
#include "sdk/data/internet_connectivity.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using Tarvo::CoreConfig;
using Platform = Tarvo::CoreConfig::Platform;

// Counts warnings and errors alike, as only Info lines are left out. It searches the whole
// capture, so the exact counts expected below rely on a new TestApp starting with an empty one.
std::size_t ErrorLinesContaining(const std::string& fragment) {
    std::size_t count = 0;
    for (const auto& line : engine::Debug::Captured())
        if (line.level != engine::LogLevel::Info && line.text.find(fragment) != std::string::npos) ++count;
    return count;
}

// Records the application's frame-rate target when the manager starts it.
class FrameRateProbe final : public Tarvo::Core::Modules::Module {
public:
    std::string_view TypeName() const override { return "FrameRateProbe"; }
    int seenTarget = 0;
    // Copies the target at the moment the manager starts this module, so a later change cannot
    // hide a wrong order. The value stays 0 if Init is never reached.
    void Init(Tarvo::TarvoManager& manager) override {
        Module::Init(manager);
        seenTarget = engine::Application::targetFrameRate();
    }

protected:
    void OnLoad() override {}
};

TEST(CoreConfigStoreLinks, EachPlatformBuildsItsLinkOrNone) {
    struct Case {
        Platform platform;
        const char* asin;
        const char* appleId;
        const char* identifier;
        // An empty optional means that GetStoreURL must return no link at all, which is different
        // from returning an empty string.
        std::optional<std::string> link;
        const char* developerPage;
    };
    const char* games = "https://www.tarvogames.com/games";
    const char* appleDeveloper = "https://apps.apple.com/developer/tarvo-games/id1000000000";
    // Amazon prefers the ASIN: with B0ABCDEF12 and a package name both set, the link carries
    // asin=, and the package name is used, as p=, only when the ASIN is empty. Apple has no such
    // fallback, so a package name without an app id gives no link. The distribution portal gives
    // none even with all three values filled in.
    const Case cases[] = {
        {Platform::Google_PlayStore, "", "", "com.tarvo.hexabrawl",
         "https://play.google.com/store/apps/details?id=com.tarvo.hexabrawl", games},
        {Platform::Google_PlayStore, "", "", "", std::nullopt, games},
        {Platform::Amazon_AppStore, "", "", "com.tarvo.hexabrawl", "amzn://apps/android?p=com.tarvo.hexabrawl", games},
        {Platform::Amazon_AppStore, "B0ABCDEF12", "", "com.tarvo.hexabrawl", "amzn://apps/android?asin=B0ABCDEF12",
         games},
        {Platform::Amazon_AppStore, "", "", "", std::nullopt, games},
        {Platform::Apple_AppStore, "", "1234567890", "com.tarvo.hexabrawl",
         "itms-apps://apps.apple.com/app/id1234567890", appleDeveloper},
        {Platform::Apple_AppStore, "", "", "com.tarvo.hexabrawl", std::nullopt, appleDeveloper},
        {Platform::Distribution_Portal, "B0ABCDEF12", "1234567890", "com.tarvo.hexabrawl", std::nullopt, games},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(Name(testCase.platform)) + " asin=" + testCase.asin + " apple=" + testCase.appleId +
                     " id=" + testCase.identifier);
        // The identifier is fixed when the app is built, so each case needs an app of its own;
        // this also keeps the error lines of one case out of the next count.
        engine::ApplicationOptions options;
        options.identifier = testCase.identifier;
        engine::testing::TestApp app(options);
        Tarvo::RegisterSdkContent();
        auto* config = sdk_test::LoadModule<CoreConfig>("CoreConfig", "CoreConfig",
                                                        {{"platform", std::string(Name(testCase.platform))},
                                                         {"AmazonStoreASIN", testCase.asin},
                                                         {"AppleStoreAppId", testCase.appleId}});
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->GetStoreURL(), testCase.link);
        // A missing identifier is said; the distribution portal simply has no link.
        EXPECT_EQ(ErrorLinesContaining("No store link"),
                  !testCase.link && testCase.platform != Platform::Distribution_Portal ? 1u : 0u);
        EXPECT_EQ(config->GetDeveloperPageURL(), testCase.developerPage);
    }
}

TEST(CoreConfigStoreLinks, InsideTheEditorTheHooksDecide) {
    engine::ApplicationOptions options;
    options.device = "editor";
    engine::testing::TestApp app(options);
    Tarvo::RegisterSdkContent();
    auto* config = sdk_test::LoadModule<CoreConfig>("CoreConfig", "CoreConfig", {{"AmazonStoreASIN", "B0ASIN"}});
    // The ASIN alone is not enough in the editor: without a hook there is no link.
    EXPECT_EQ(config->GetStoreURL(), std::nullopt);
    CoreConfig::SetOnGetStoreUrl([](const CoreConfig&, const std::string& asin, const std::string& appleId) {
        return "editor:" + asin + ":" + appleId;
    });
    // The hook receives the asset's own ids. The Apple id was not set, so the text ends right
    // after the second colon.
    EXPECT_EQ(config->GetStoreURL(), "editor:B0ASIN:");
    int checks = 0;
    // No hook is set yet, so this call must pass quietly; only the second call reaches the lambda,
    // which is why checks ends at 1 and not 2.
    config->CheckIntegration();
    // The hook holds a reference to the local counter, so it may only run while this test does.
    CoreConfig::SetOnCheckIntegration([&checks] { ++checks; });
    config->CheckIntegration();
    EXPECT_EQ(checks, 1);
}

TEST(CoreConfigLoad, TheFrameRateTargetIsSetBeforeAnyModuleStarts) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    engine::ConfigAssets::RegisterType<FrameRateProbe>("FrameRateProbe");
    auto* probe = sdk_test::LoadModule<FrameRateProbe>("FrameRateProbe", "Probe");
    auto* config = sdk_test::LoadModule<CoreConfig>("CoreConfig", "CoreConfig", {{"targetFrameRate", 30}});
    // Already 30 before a manager exists: loading the asset sets the target, not starting the
    // module.
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    // The probe is listed ahead of the configuration. If the target were set only when CoreConfig
    // starts, a manager going through the list in order would start the probe with the old value.
    sdk_test::PlaceManager({probe, config});
    EXPECT_EQ(probe->seenTarget, 30);
}

// Found by fuzzing: a frame rate past int's range was converted with undefined behaviour.
TEST(CoreConfigLoad, AFrameRateThatIsNotASmallWholeNumberRefusesTheAsset) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    for (const char* rate : {"6099999999999999999999999999999999999", "30.5", "-2", "1001", "\"60\""}) {
        SCOPED_TRACE(rate);
        const std::string text = std::string(R"({"type": "CoreConfig", "targetFrameRate": )") + rate + "}";
        EXPECT_EQ(engine::ConfigAssets::LoadFromJson("test/CoreConfig.json", text), nullptr);
        EXPECT_TRUE(app.LogContains("targetFrameRate: not a whole number from -1 to 1000"));
    }
    EXPECT_NE(engine::ConfigAssets::LoadFromJson("test/CoreConfig.json", R"({"type": "CoreConfig", "targetFrameRate": -1})"),
              nullptr);
}

TEST(CoreConfigRecord, KeysMatchWithoutCaseAndMissingRecordsStayEmpty) {
    // The keys differ in case from the record's members on purpose of the check: "PLATFORM" must
    // fill platform and "asin" must fill ASIN. The "unknown" object has no member to go to and
    // must not make the parse throw.
    const auto record = nlohmann::json::parse(R"({
        "PackageId": "com.tarvo.hexabrawl", "PLATFORM": "Amazon_AppStore",
        "storeinfo": {"AmazonAppStore": {"asin": "B0ASIN"}}, "unknown": {"x": 1}
    })")
                            .get<TarvoConfig>();
    EXPECT_EQ(record.packageId, "com.tarvo.hexabrawl");
    EXPECT_EQ(record.platform, "Amazon_AppStore");
    EXPECT_EQ(record.storeInfo.amazonAppStore.ASIN, "B0ASIN");
    // The input has no ads or analytics group, yet the nested records can be read and hold empty
    // strings, so callers need no presence check.
    EXPECT_EQ(record.ads.chartboost.AppId, "");
    EXPECT_EQ(record.ads.adMob.AppSecret, "");
    EXPECT_EQ(record.analytics.flurry.APIKey, "");
}

TEST(CoreConfigInstance, WithoutALoadedConfigurationTheFormSendsAnEmptyPlatform) {
    engine::testing::TestApp app;
    const auto form = Tarvo::Core::Utils::CindraUtils::getDefaultRequestParameters();
    // Guards the index below; the platform is expected as the second field.
    ASSERT_GT(form.fields().size(), 1u);
    // The field is sent with an empty value instead of being left out, so the positions in the
    // form do not shift when no configuration is loaded.
    EXPECT_EQ(form.fields()[1], (std::pair<std::string, std::string>{"platform", ""}));
    EXPECT_EQ(ErrorLinesContaining("No CoreConfig is loaded"), 1u);
}

// The run's backend also becomes the probe's target, at its health endpoint, unless the run
// names a probe of its own; the asset's values stand otherwise.
TEST(CoreConfigLoad, ARunsBackendMovesTheProbeToItsHealthUnlessTheRunNamesAProbe) {
    struct Case {
        const char* backend;  // none: the asset's
        const char* probe;    // none: the rule's
        const char* expectedBackend;
        const char* expectedProbe;
    };
    const Case cases[] = {
        {nullptr, nullptr, "", ""},
        {"https://127.0.0.1:8443/", nullptr, "https://127.0.0.1:8443/", "https://127.0.0.1:8443/health"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:9000/up", "https://127.0.0.1:8443", "https://127.0.0.1:9000/up"},
        {nullptr, "https://127.0.0.1:9000/up", "", "https://127.0.0.1:9000/up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backend ? c.backend : "-") + " " + (c.probe ? c.probe : "-"));
        engine::testing::TestApp app;
        Tarvo::RegisterSdkContent();
        if (c.backend) CoreConfig::UseBackend(c.backend, {});
        if (c.probe) CoreConfig::UseConnectivityProbe(c.probe);
        auto* config = sdk_test::LoadModule<CoreConfig>("CoreConfig", "CoreConfig",
                                                        {{"BackendUrl", ""}, {"ConnectivityProbeUrl", ""}});
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->BackendUrl, c.expectedBackend);
        EXPECT_EQ(config->ConnectivityProbeUrl, c.expectedProbe);
    }
}

// Empty addresses are a build that names no backend and no probe: each says so once, the
// requests that wait for the pre-configuration hear none, and nothing is looked up.
TEST(CoreConfigLoad, WithoutABackendOrAProbeNothingIsAskedAndTheDeviceCountsAsOffline) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    auto* config = sdk_test::LoadModule<CoreConfig>("CoreConfig", "CoreConfig");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->BackendUrl, "") << "the built-in default names no host";
    EXPECT_EQ(config->ConnectivityProbeUrl, "");
    sdk_test::PlaceManager({config});
    int heard = 0;
    bool none = false;
    Tarvo::Core::Utils::CindraUtils::GetAdConfig([&](const nlohmann::json* answer) {
        ++heard;
        none = answer == nullptr;
    });
    app.Seconds(3);
    EXPECT_TRUE(Tarvo::Core::Utils::CindraUtils::IsInitialized());
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(none);
    EXPECT_FALSE(Tarvo::Core::Utils::InternetConnectivity::IsConnected());
    std::size_t backendLines = 0, probeLines = 0;
    for (const auto& line : engine::Debug::Captured()) {
        // Off Android the time zone is not there; nothing else may complain.
        if (line.text.find("getCurrentTimezone") == std::string::npos) {
            EXPECT_LT(line.level, engine::LogLevel::Warning) << line.text;
        }
        backendLines += line.text.find("No backend is configured") != std::string::npos;
        probeLines += line.text.find("No connectivity probe is configured") != std::string::npos;
    }
    EXPECT_EQ(backendLines, 1u);
    EXPECT_EQ(probeLines, 1u);

    engine::Debug::StartCapture();
    EXPECT_TRUE(config->FetchTarvoConfig().Failed());
    EXPECT_EQ(ErrorLinesContaining("no backend is configured"), 1u);
}

class CoreConfigFetch : public ::testing::Test {
protected:
    // Started as the game starts with --backend URL --backend-ca FILE.
    void Start(Platform platform, const std::string& token) {
        Tarvo::RegisterSdkContent();
        // Comes before the asset is loaded and the manager placed, so that start-up requests
        // already go to the test backend and its certificate is checked against the fixture's
        // authority.
        CoreConfig::UseBackend(service.BaseUrl(), certificates.authority);
        auto* config = sdk_test::LoadModule<CoreConfig>(
            "CoreConfig", "CoreConfig", {{"platform", std::string(Name(platform))}, {"APIToken", token}});
        sdk_test::PlaceManager({config});
        // Start-up goes on over several frames, so the app is stepped until it is ready. A failed
        // ASSERT here leaves only Start, not the test that called it.
        ASSERT_TRUE(nettest::StepUntil(app, [] { return Tarvo::Core::Utils::CindraUtils::IsInitialized(); }));
    }
    // Through the inspector, as a driver script calls it; answers the new log lines.
    std::vector<engine::LogLine> Fetch() {
        // Both marks are taken before the call, so log lines and requests from start-up are not
        // counted as part of this fetch.
        const auto before = engine::Debug::Captured().size();
        const std::size_t requests = service.Received().size();
        EXPECT_EQ(engine::Inspector::Call("CoreConfig", "FetchTarvoConfig", std::nullopt),
                  engine::Inspector::CallResult::Ok);
        // The call only sets the request going. The app has to be stepped until the backend has
        // seen one request more than before.
        EXPECT_TRUE(nettest::StepUntil(app, [&] { return service.Received().size() > requests; }));
        // The backend notes a request before the app has dealt with the answer, so a little more
        // time is needed for the result to reach the log.
        nettest::PacedSeconds(app, 0.2);
        const auto lines = engine::Debug::Captured();
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Members are built in this order and destroyed in reverse. The certificates need their
    // directory and the service needs both its data directory and a certificate, while the app
    // goes first at the end, with the backend still up.
    engine::testing::TempDirectory directory;
    engine::testing::TempDirectory data;
    engine::testing::TestCertificates certificates{directory.path()};
    backend_test::RunningBackend service{data.path(), certificates.localhost};
    engine::testing::TestApp app;
    const std::string token = backend::NewToken();
};

TEST_F(CoreConfigFetch, AValidTokenLogsTheRecordNameAndNothingOfItsCredentials) {
    // The backend is given only the hash, while the client is started with the token itself.
    service.storage().AddToken(backend::HashToken(token), "com.tarvo.hexabrawl");
    service.storage().SetConfig(
        {"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::Editor,
        R"({"ads": {"chartboost": {"AppId": "cb-app", "AppSignature": "cb-signature-secret"}}})");
    Start(Platform::Google_PlayStore, token);
    const auto lines = Fetch();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Info);
    EXPECT_EQ(lines[0].text, "TarvoConfig");
    // The platform appears as a short code in the path, "gp" here, followed by the package name.
    // The distribution portal becomes "unknown" in the next test.
    EXPECT_EQ(service.Received().back().target, "/api/editorconfig/gp/com.tarvo.hexabrawl");
    EXPECT_EQ(service.Received().back().authorization, "Bearer " + token);
    // The signature arrives in the answer and the token leaves in the request header, so both pass
    // through the fetch and neither may show up in the log.
    EXPECT_FALSE(app.LogContains("cb-signature-secret"));
    EXPECT_FALSE(app.LogContains(token));
}

TEST_F(CoreConfigFetch, AWrongTokenIsOneErrorLine) {
    service.storage().AddToken(backend::HashToken(token), "");
    // The backend knows only the fixture's token, so this one is refused with 401.
    Start(Platform::Distribution_Portal, "tvb_wrong");
    const auto lines = Fetch();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_NE(lines[0].text.find("HTTP error 401"), std::string::npos) << lines[0].text;
    EXPECT_EQ(service.Received().back().target, "/api/editorconfig/unknown/com.tarvo.hexabrawl");
    // An error line is written in this case, and even that must not quote the token.
    EXPECT_FALSE(app.LogContains("tvb_wrong"));
}

}  // namespace
