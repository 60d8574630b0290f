/*
 * Runs the SDK's configuration requests against a real local backend or a scripted server, over
 * HTTPS with a test authority. Placing the manager starts a pre-configuration request, whose
 * answer supplies the addresses that GetAdConfig and GetHouseAdConfig use later. Those calls wait
 * for that answer if it is still on its way, and callbacks arrive as the application steps frames,
 * so the tests step until something is heard. Each outcome is checked from several sides: the
 * callback, the requests the server received, the stored record and the number of error lines.
 */
#include "sdk/data/cindra_utils.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/form.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/data/secure_address.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using engine::testing::LoopbackServer;
using engine::testing::ScriptedAnswer;
using nlohmann::json;
using Tarvo::Core::Utils::CindraUtils;

// Appended to the base address for the start-up request, and also used to pick that request out of
// those the backend received.
constexpr const char* kPreConfigPath = "/default/getPreConfigMetadata";

// Keeps order and repeated names, so comparing two results checks the layout of two forms without
// their values.
std::vector<std::string> Names(const backend::Form& form) {
    std::vector<std::string> names;
    for (const auto& [name, value] : form) names.push_back(name);
    return names;
}

// With resetMidBody the connection breaks off partway through the body, so a client sees a good
// status but never the whole answer.
ScriptedAnswer Answering(std::string body, bool resetMidBody = false, int status = 200) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.resetMidBody = resetMidBody;
    return answer;
}

// What one callback heard: how often, and the answer's text ("none" for none).
struct Heard {
    int calls = 0;
    std::string answer;
    // The callback holds a pointer to this object, so a Heard must outlive the request it was
    // handed to.
    CindraUtils::JsonCallback Callback() {
        return [this](const json* root) {
            ++calls;
            // A null pointer becomes "none", while a JSON null would be dumped as "null", so the
            // two stay distinct.
            answer = root ? root->dump() : "none";
        };
    }
};

// Holds one backend and one application per test. The application is created with the fixture, but
// the SDK starts only when a test calls Start, which leaves room to set preferences, stored
// answers or offline mode first.
class CindraUtilsTest : public ::testing::Test {
protected:
    static engine::ApplicationOptions Options() {
        engine::ApplicationOptions options;
        options.device = "fire-tv";
        options.development = true;
        return options;
    }

    // The SDK starts against `baseUrl`, which trusts the test authority, as the game does.
    void Start(const std::string& baseUrl) {
        platform::android::InstallNativeLibrary();
        Tarvo::RegisterSdkContent();
        // The address and the authority must be in the configuration before PlaceManager runs,
        // because placing the manager starts the modules and with them the first request.
        auto* config = sdk_test::LoadModule<Tarvo::CoreConfig>(
            "CoreConfig", "CoreConfig",
            {{"BackendUrl", baseUrl}, {"ExtraCertificateAuthorities", certificates.authority.string()}});
        // A fatal check in a helper leaves only the helper, so the calling test would carry on
        // after this failure.
        ASSERT_NE(config, nullptr);
        sdk_test::PlaceManager({config});
    }
    void StartAndWait(const std::string& baseUrl) {
        Start(baseUrl);
        // Initialized means the start-up request is finished, not that it succeeded. Tests with a
        // failing service can therefore wait here too.
        ASSERT_TRUE(nettest::StepUntil(app(), [] { return CindraUtils::IsInitialized(); }));
    }
    // Returns at the first call. Tests that must rule out a second one step a little longer and
    // then check the count.
    bool Hear(const Heard& heard) {
        return nettest::StepUntil(app(), [&] { return heard.calls > 0; });
    }
    std::vector<backend::Request> ReceivedAt(std::string_view path) const {
        std::vector<backend::Request> matching;
        for (const auto& request : service->Received())
            if (request.target == path) matching.push_back(request);
        return matching;
    }
    backend::Form FormAt(std::string_view path, std::size_t index = 0) const {
        const auto requests = ReceivedAt(path);
        // Fatal checks cannot be used in a function that returns a value. A missing request is
        // therefore recorded as a failure and answered with an empty form, which avoids reading
        // out of range. A body that cannot be parsed gives an empty form as well.
        EXPECT_GT(requests.size(), index);
        if (requests.size() <= index) return {};
        return backend::ParseForm(requests[index].body).value_or(backend::Form{});
    }
    void SetPreConfiguration(const json& document) {
        // The key is the package name and platform that the client posts in its form, so this
        // document is the one the backend finds for it.
        service->storage().SetConfig({"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::PreConfiguration,
                                     document.dump());
    }
    static std::size_t ErrorLines() {
        std::size_t count = 0;
        for (const auto& line : engine::Debug::Captured())
            if (line.level != engine::LogLevel::Info) ++count;
        return count;
    }

    engine::testing::TempDirectory directory;
    engine::testing::TempDirectory data;
    // Declaration order matters from here on: the certificates are written into the directory, the
    // service needs both the data path and a certificate, and the application, declared last, is
    // destroyed first while its server still exists.
    engine::testing::TestCertificates certificates{directory.path()};
    std::unique_ptr<backend_test::RunningBackend> service =
        std::make_unique<backend_test::RunningBackend>(data.path(), certificates.localhost);
    // Tests that run the start-up more than once replace it.
    std::unique_ptr<engine::testing::TestApp> run = std::make_unique<engine::testing::TestApp>(Options());
    void Restart() {
        // The old application has to be gone before the new one is built. Assignment alone would
        // construct the new one while the old one was still alive.
        run.reset();
        run = std::make_unique<engine::testing::TestApp>(Options());
    }
    engine::testing::TestApp& app() { return *run; }
};

TEST_F(CindraUtilsTest, StartUpPostsTheDefaultFormOnceAndReadsTheAnswer) {
    // Set before the start, since the form takes the player's identifier from the stored
    // preferences.
    engine::PlayerPrefs::SetString("user_id", "player-7");
    StartAndWait(service->BaseUrl());
    // The manager has already started this, so a second call must change nothing. The short wait
    // below gives a wrongly repeated request time to arrive.
    CindraUtils::Init();
    nettest::PacedSeconds(app(), 0.2);

    ASSERT_EQ(ReceivedAt(kPreConfigPath).size(), 1u);
    const auto form = FormAt(kPreConfigPath);
    // Names, values and order are all compared, so a field that merely moves fails the test. The
    // timezone is taken from the host at run time, which keeps the test independent of where it
    // runs.
    const backend::Form expected{
        {"package_name", "com.tarvo.hexabrawl"},
        {"platform", "Google_PlayStore"},
        {"app_name", "Hexabrawl"},
        {"version", "1.0.0"},
        {"device_id", "9a7d0c3e5b214f60"},
        {"model", "AFTMM"},
        {"is_tv", "True"},
        {"installed_apps", "com.amazon.avod.thirdpartyclient;com.netflix.ninja;com.tarvo.hexabrawl"},
        {"os", "Android OS 7.1.2 / API-25 (NS6297/3157)"},
        {"graphics_device_name", "PowerVR Rogue GE8300"},
        {"system_memory_size", "1838"},
        {"screen_width", "1920"},
        {"screen_height", "1080"},
        {"screen_dpi", "320"},
        {"app_platform", "Android"},
        {"installer_name", "com.amazon.venezia"},
        {"engine_version", "1.0.0"},
        {"install_mode", "Store"},
        {"system_language", "English"},
        {"user_id", "player-7"},
        {"device_name", "amazon fire tv stick 4k"},
        {"processor", "ARMv7 VFPv3 NEON"},
        {"ram", "1838"},
        {"graphics_ram", "512"},
        {"max_texture_size", "4096"},
        {"test", "1"},
        {"timezone", platform::android::HostTimeZone()},
    };
    EXPECT_EQ(form, expected);
    EXPECT_TRUE(app().LogContains("Current Timezone Android: " + platform::android::HostTimeZone()));
    // The form carries the player's identifiers: it never reaches the log.
    EXPECT_FALSE(app().LogContains("9a7d0c3e5b214f60"));
    EXPECT_FALSE(app().LogContains("player-7"));

    EXPECT_EQ(CindraUtils::preConfigMetadata()->country, "US");
    EXPECT_EQ(CindraUtils::preConfigMetadata()->adConfigUrl, service->Url("/config/ads"));
    EXPECT_EQ(engine::Inspector::Read("CindraUtils", "IsInitialized"), "true");
    EXPECT_EQ(engine::Inspector::Read("CindraUtils", "PreConfigMetadata.country"), "US");
    EXPECT_EQ(engine::Inspector::Read("CindraUtils", "PreConfigMetadata.adConfigUrl"), service->Url("/config/ads"));
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(CindraUtilsTest, AConfigurationAskedForBeforeTheAnswerGoesOutAfterItWithTheCallTimeForm) {
    engine::PlayerPrefs::SetString("user_id", "at-call");
    Start(service->BaseUrl());
    // No frame has been stepped since the start, so the answer cannot have been taken in yet and
    // the next call has to wait.
    ASSERT_FALSE(CindraUtils::IsInitialized());
    Heard ads;
    CindraUtils::GetAdConfig(ads.Callback());
    // Changed while the request is waiting. The form must still say "at-call", which shows that it
    // was filled in when the call was made and not when it was sent.
    engine::PlayerPrefs::SetString("user_id", "later");

    ASSERT_TRUE(Hear(ads));
    nettest::PacedSeconds(app(), 0.2);
    EXPECT_EQ(ads.calls, 1);
    EXPECT_TRUE(json::parse(ads.answer).contains("version")) << ads.answer;
    const auto received = service->Received();
    // Two requests in this order prove that the waiting one was held until the address was known
    // and then sent once.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, kPreConfigPath);
    EXPECT_EQ(received[1].target, "/config/ads");
    EXPECT_EQ(backend::FieldOf(FormAt("/config/ads"), "user_id"), "at-call");
    EXPECT_EQ(Names(FormAt("/config/ads")), Names(FormAt(kPreConfigPath)));

    // Once the answer is there, a request goes out without waiting for a frame.
    Heard house;
    CindraUtils::GetHouseAdConfig(house.Callback());
    // Waits for the network without stepping a frame, so a request that needed a frame to go out
    // would be missing from the count below. The callback is awaited separately afterwards.
    engine::WebRequests::WaitForIdle(std::chrono::seconds(5));
    EXPECT_EQ(ReceivedAt("/config/house-ads").size(), 1u);
    ASSERT_TRUE(Hear(house));
    EXPECT_TRUE(json::parse(house.answer).is_object());
}

TEST_F(CindraUtilsTest, AnAnswerWithoutAnAddressCallsBackNoneWithoutARequest) {
    // An explicit null takes the ad address away. The house address is not mentioned here and is
    // still served, so the two calls below end differently.
    SetPreConfiguration({{"ad_config_url", nullptr}});
    StartAndWait(service->BaseUrl());
    Heard ads, house;
    CindraUtils::GetAdConfig(ads.Callback());
    CindraUtils::GetHouseAdConfig(house.Callback());
    ASSERT_TRUE(Hear(ads) && Hear(house));
    nettest::PacedSeconds(app(), 0.2);
    EXPECT_EQ(ads.calls, 1);
    EXPECT_EQ(ads.answer, "none");
    EXPECT_TRUE(ReceivedAt("/config/ads").empty());
    EXPECT_TRUE(json::parse(house.answer).is_object());
}

TEST_F(CindraUtilsTest, AFailedPreConfigurationLeavesTheDefaultRecord) {
    struct Case {
        const char* name;
        bool offline;
    };
    for (const auto& [name, offline] : {Case{"offline", true}, Case{"service down", false}}) {
        SCOPED_TRACE(name);
        Restart();
        // Comes after the restart, so that it applies to the application that is about to send the
        // request.
        engine::WebRequests::SetOffline(offline);
        // Read first, because the next line may destroy the service. It is not created again,
        // which is why the "service down" case has to be the last one.
        const std::string baseUrl = service->BaseUrl();
        if (!offline) service.reset();
        StartAndWait(baseUrl);
        // The failure costs a single error line, and the request for ads below ends with "none"
        // instead of waiting for an address that will never come.
        EXPECT_EQ(ErrorLines(), 1u);
        EXPECT_TRUE(app().LogContains("CindraUtils >> " + baseUrl + kPreConfigPath));
        EXPECT_EQ(CindraUtils::preConfigMetadata()->country, "UNKNOWN");
        EXPECT_EQ(CindraUtils::preConfigMetadata()->adConfigUrl, std::nullopt);
        Heard ads;
        CindraUtils::GetAdConfig(ads.Callback());
        ASSERT_TRUE(Hear(ads));
        EXPECT_EQ(ads.answer, "none");
    }
}

TEST_F(CindraUtilsTest, PreConfigurationAnswersOfEveryShapeGiveARecordAndAtMostOneErrorLine) {
    struct Case {
        std::string body;
        bool resetMidBody;
        std::size_t errors;
        bool enableVfr, disableBrightData;
        const char* country;
    };
    // The first row shows that "true", 1 and "False" are all read as booleans without complaint.
    // In the second, two fields are unusable but cause one error line together, and the good
    // enable_vfr is kept. A plain null gives the defaults silently. The last row is cut off in
    // transit, so its DE and true must not reach the record.
    const Case cases[] = {
        {R"({"enable_vfr": "true", "disable_brightdata": 1, "disable_promo": "False", "country": "DE"})", false, 0,
         true, true, "DE"},
        {R"({"enable_vfr": true, "country": 5, "disable_brightdata": "maybe", "extra": []})", false, 1, true, false,
         "UNKNOWN"},
        {"[1, 2]", false, 1, false, false, "UNKNOWN"},
        {"null", false, 0, false, false, "UNKNOWN"},
        {"", false, 1, false, false, "UNKNOWN"},
        {"{\"country\": ", false, 1, false, false, "UNKNOWN"},
        {R"({"country": "DE", "enable_vfr": true, "padding": ")" + std::string(4096, 'x') + "\"}", true, 1, false,
         false, "UNKNOWN"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.body);
        Restart();
        LoopbackServer answering(certificates.localhost);
        answering.Answer(Answering(testCase.body, testCase.resetMidBody));
        // The server is addressed by name because its certificate is the one made for localhost.
        StartAndWait("https://localhost:" + std::to_string(answering.port()));
        const auto& metadata = *CindraUtils::preConfigMetadata();
        EXPECT_EQ(ErrorLines(), testCase.errors);
        EXPECT_EQ(metadata.enableVfr, testCase.enableVfr);
        EXPECT_EQ(metadata.disableBrightData, testCase.disableBrightData);
        EXPECT_FALSE(metadata.disablePromo);
        EXPECT_EQ(metadata.country, testCase.country);
    }
}

TEST_F(CindraUtilsTest, ConfigurationAnswersThatAreNotJsonCallBackNone) {
    LoopbackServer answering(certificates.localhost);
    // Each path fails in its own way. "/status" sends valid JSON with a 503, so there the status
    // alone must lead to "none"; any other path, here "/cut", breaks off in the middle of the
    // body.
    answering.Answer([](const engine::testing::ReceivedRequest& request) {
        if (request.target == "/empty") return Answering("");
        if (request.target == "/text") return Answering("<html>busy</html>");
        if (request.target == "/status") return Answering("{}", false, 503);
        return Answering(R"({"version": 1, "default": [)", true);
    });
    StartAndWait(service->BaseUrl());
    for (const char* path : {"/empty", "/text", "/status", "/cut"}) {
        SCOPED_TRACE(path);
        // One application serves all four paths and its log keeps growing, so each pass compares
        // with the count it started from.
        const auto before = ErrorLines();
        Heard heard;
        CindraUtils::GetJsonResponse(answering.Url(path), std::nullopt, heard.Callback());
        ASSERT_TRUE(Hear(heard));
        EXPECT_EQ(heard.answer, "none");
        EXPECT_EQ(ErrorLines(), before + 1);
    }
}

TEST_F(CindraUtilsTest, AddressesFromTheAnswerAreFollowedOnlyOverHttpsOrToThisMachine) {
    LoopbackServer plainLocal;
    plainLocal.Answer(Answering(R"({"version": 2})"));
    // Neither address is HTTPS. The first points to another host and must be refused, while the
    // second points to the loopback server and may be followed.
    SetPreConfiguration(
        {{"ad_config_url", "http://ads.tarvogames.com/config"}, {"house_ad_config_url", plainLocal.Url("/house")}});
    StartAndWait(service->BaseUrl());
    Heard ads, house;
    CindraUtils::GetAdConfig(ads.Callback());
    CindraUtils::GetHouseAdConfig(house.Callback());
    ASSERT_TRUE(Hear(ads) && Hear(house));
    EXPECT_EQ(ads.answer, "none");
    EXPECT_TRUE(app().LogContains("is not https: http://ads.tarvogames.com/config"));
    // The callback's document is dumped again without spaces, so the text differs from the body
    // the server sent.
    EXPECT_EQ(house.answer, R"({"version":2})");
    EXPECT_EQ(plainLocal.Requests().size(), 1u);

    struct Case {
        const char* url;
        bool allowed;
    };
    for (const auto& [url, allowed] :
         {Case{"https://ads.example.com/x", true}, Case{"HTTPS://ads.example.com", true},
          Case{"http://localhost:8080/x", true}, Case{"http://127.0.0.9/x", true}, Case{"http://[::1]:80/x", true},
          Case{"http://ads.example.com/x", false}, Case{"http://127.0.0.1.evil.test/x", false},
          Case{"http://localhost@evil.test/x", false}, Case{"ftp://127.0.0.1/x", false}, Case{"https:///x", false},
          Case{"", false}})
        EXPECT_EQ(Tarvo::Core::DataManagement::IsSecureOrLoopbackUrl(url), allowed) << url;
}

TEST_F(CindraUtilsTest, ExtraPairsFollowTheTimezoneAndRepeatNamesOnTheForm) {
    StartAndWait(service->BaseUrl());
    Heard heard;
    CindraUtils::GetJsonResponse(service->Url(kPreConfigPath), {{{"timezone", "Europe/Berlin"}, {"zone", "x"}}},
                                 heard.Callback());
    ASSERT_TRUE(Hear(heard));
    // Index 0 is the start-up request to the same path, so the request made by this test is at
    // index 1.
    const auto form = FormAt(kPreConfigPath, 1);
    // The default form has 27 pairs, at indexes 0 to 26 with the timezone last. The two extra
    // pairs follow at 27 and 28, and the second timezone is added beside the first instead of
    // replacing it.
    ASSERT_EQ(form.size(), 29u);
    EXPECT_EQ(form[26].first, "timezone");
    EXPECT_EQ(form[27], (std::pair<std::string, std::string>{"timezone", "Europe/Berlin"}));
    EXPECT_EQ(form[28], (std::pair<std::string, std::string>{"zone", "x"}));
}

}  // namespace
