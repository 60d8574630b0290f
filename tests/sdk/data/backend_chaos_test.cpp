// The SDK's backend requests against servers that misbehave on loopback: each request ends,
// at the latest at its deadline, with one error line and the neutral answer, and nothing is
// asked twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/data/cindra_utils.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using engine::testing::LoopbackServer;
using engine::testing::ScriptedAnswer;
using Tarvo::Core::Utils::CindraUtils;
using namespace std::chrono_literals;

constexpr double kDeadline = 1;

// The lines that are not information, one a line.
std::string ErrorLines() {
    std::string lines;
    for (const auto& line : engine::Debug::Captured())
        if (line.level != engine::LogLevel::Info) lines += line.text + "\n";
    return lines;
}

std::size_t LineCount(const std::string& lines) { return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')); }

// A pre-configuration answer that arrives whole: the backend's own shape.
ScriptedAnswer Good(std::chrono::milliseconds delay = 0ms) {
    ScriptedAnswer answer;
    answer.body = R"({"country": "DE", "ad_config_url": "http://127.0.0.1:9/config/ads"})";
    answer.delayBeforeFirstByte = delay;
    return answer;
}

ScriptedAnswer Hanging() {
    ScriptedAnswer answer;
    answer.hang = true;
    return answer;
}

ScriptedAnswer Garbage() {
    ScriptedAnswer answer;
    answer.raw = std::string("\x16\x03\x01 garbage\r\n\r\n");
    return answer;
}

ScriptedAnswer Resetting() {
    ScriptedAnswer answer = Good();
    answer.body += std::string(4096, ' ');
    answer.resetMidBody = true;
    return answer;
}

ScriptedAnswer Dripping() {
    ScriptedAnswer answer = Good();
    answer.body += std::string(2048, ' ');
    answer.dripEvery = 100ms;
    return answer;
}

struct ChaosCase {
    const char* name;
    std::function<ScriptedAnswer()> answer;  // empty: nothing listens on the port
    const char* errorFragment;
    bool endsAtDeadline;
};

class BackendChaos : public ::testing::Test {
protected:
    void Start(const std::string& baseUrl) {
        platform::android::InstallNativeLibrary();
        Tarvo::RegisterSdkContent();
        auto* config = sdk_test::LoadModule<Tarvo::CoreConfig>(
            "CoreConfig", "CoreConfig", {{"BackendUrl", baseUrl}, {"RequestTimeoutSeconds", kDeadline}});
        ASSERT_NE(config, nullptr);
        sdk_test::PlaceManager({config});
    }

    // On a phone, so the time zone of the form comes from the native library without a word.
    void NewRun() {
        engine::ApplicationOptions options;
        options.device = "android-phone";
        run = std::make_unique<engine::testing::TestApp>(options);
        engine::WebRequests::SetPaceSimulatedTime(true);
    }

    std::unique_ptr<engine::testing::TestApp> run;
};

TEST_F(BackendChaos, ThePreConfigurationEndsWithTheDefaultsOnceWhateverTheServerDoes) {
    const ChaosCase cases[] = {
        {"hangs", Hanging, "Request timeout: no complete answer within 1 s", true},
        {"drips two bytes at a time", Dripping, "Request timeout: no complete answer within 1 s", true},
        {"answers after the deadline", [] { return Good(3s); }, "Request timeout", true},
        {"resets the connection", Resetting, "reset", false},
        {"speaks no HTTP", Garbage, "", false},
        {"is down", nullptr, "Couldn't connect", false},
    };
    for (const auto& chaos : cases) {
        SCOPED_TRACE(chaos.name);
        NewRun();
        std::optional<LoopbackServer> server;
        std::string baseUrl = "http://127.0.0.1:9";
        if (chaos.answer) {
            server.emplace();
            server->Answer(chaos.answer());
            baseUrl = "http://127.0.0.1:" + std::to_string(server->port());
        }
        const double sent = engine::Time::realtimeAsDouble();
        Start(baseUrl);
        ASSERT_TRUE(nettest::StepUntil(*run, [] { return CindraUtils::IsInitialized(); }, 5s));
        const double took = engine::Time::realtimeAsDouble() - sent;
        if (chaos.endsAtDeadline) {
            EXPECT_GE(took, kDeadline - 0.05);
            EXPECT_LT(took, kDeadline + 0.5);
        }
        EXPECT_EQ(LineCount(ErrorLines()), 1u) << ErrorLines();
        EXPECT_TRUE(run->LogContains(std::string("CindraUtils >> ") + baseUrl + CindraUtils::kPreConfigPath));
        EXPECT_TRUE(run->LogContains(chaos.errorFragment)) << ErrorLines();
        EXPECT_EQ(CindraUtils::preConfigMetadata()->country, "UNKNOWN");

        // Not asked again, and the configurations that wait for it hear none at once.
        bool heard = false;
        CindraUtils::GetAdConfig([&heard](const nlohmann::json* root) { heard = !root; });
        nettest::PacedSeconds(*run, 4);
        EXPECT_TRUE(heard);
        if (server) {
            EXPECT_EQ(server->Requests().size(), 1u);
        }
        EXPECT_EQ(LineCount(ErrorLines()), 1u) << ErrorLines();
        run.reset();
    }
}

TEST_F(BackendChaos, AConfigurationAndTheEditorConfigurationEndAtTheirDeadline) {
    NewRun();
    LoopbackServer server;
    server.Answer([](const engine::testing::ReceivedRequest& request) {
        return request.target == CindraUtils::kPreConfigPath ? Good() : Dripping();
    });
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string(server.port());
    Start(baseUrl);
    ASSERT_TRUE(nettest::StepUntil(*run, [] { return CindraUtils::IsInitialized(); }));
    EXPECT_EQ(CindraUtils::preConfigMetadata()->country, "DE");

    int calls = 0;
    bool none = false;
    CindraUtils::GetJsonResponse(baseUrl + "/config/ads", std::nullopt, [&](const nlohmann::json* root) {
        ++calls;
        none = !root;
    });
    const auto fetched = Tarvo::CoreConfig::Instance()->FetchTarvoConfig();
    const double sent = engine::Time::realtimeAsDouble();
    ASSERT_TRUE(nettest::StepUntil(*run, [&] { return calls > 0 && fetched.IsDone(); }, 5s));
    EXPECT_LT(engine::Time::realtimeAsDouble() - sent, kDeadline + 0.5);
    EXPECT_TRUE(none);
    EXPECT_TRUE(fetched.Failed());
    EXPECT_TRUE(run->LogContains("CoreConfig >> FetchTarvoConfig from " + baseUrl));
    EXPECT_EQ(LineCount(ErrorLines()), 2u) << ErrorLines();
    nettest::PacedSeconds(*run, 1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
