#include "sdk/analytics/vexa_analytics.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/form.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using engine::testing::LoopbackServer;
using engine::testing::ReceivedRequest;
using engine::testing::ScriptedAnswer;
using nlohmann::json;
using Tarvo::Core::Utils::VexaAnalytics;

constexpr const char* kInit = "/amazon_rtn/tarvo_analytics.php?op=init";
constexpr const char* kLog = "/amazon_rtn/tarvo_analytics.php?op=log";

ScriptedAnswer Answering(int status, std::string body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

std::string FieldOf(const std::string& body, const char* name) {
    return backend::FieldOf(backend::ParseForm(body).value_or(backend::Form{}), name).value_or("(absent)");
}

engine::Routine Sending(json document, bool* done) {
    engine::Routine send = VexaAnalytics::LogAsync(std::move(document));
    co_yield send;
    *done = true;
}

class VexaAnalyticsTest : public ::testing::Test {
protected:
    static engine::ApplicationOptions Options() {
        engine::ApplicationOptions options;
        options.development = true;
        return options;
    }

    Tarvo::TarvoManager* Start(const std::string& baseUrl, double requestTimeoutSeconds = 30) {
        Tarvo::RegisterSdkContent();
        auto* config =
            sdk_test::LoadModule<Tarvo::CoreConfig>("CoreConfig", "CoreConfig",
                                                    {{"BackendUrl", baseUrl},
                                                     {"ExtraCertificateAuthorities", certificates.authority.string()},
                                                     {"RequestTimeoutSeconds", requestTimeoutSeconds}});
        return sdk_test::PlaceManager({config});
    }
    // One LogAsync run to its end.
    bool Send(json document) {
        bool done = false;
        sdk_test::RunOnHost(Sending(std::move(document), &done));
        return nettest::StepUntil(app, [&] { return done; });
    }

    engine::testing::TempDirectory directory;
    engine::testing::TestCertificates certificates{directory.path()};
    engine::testing::TestApp app{Options()};
};

bool IsAnalytics(const std::string& target) { return target == kInit || target == kLog; }

// The scripted server's requests to the analytics endpoint, in order.
std::vector<ReceivedRequest> AnalyticsRequests(const LoopbackServer& server) {
    std::vector<ReceivedRequest> requests;
    for (const auto& request : server.Requests())
        if (IsAnalytics(request.target)) requests.push_back(request);
    return requests;
}

// Their operations: "init" and "log".
std::vector<std::string> Operations(const LoopbackServer& server) {
    std::vector<std::string> operations;
    for (const auto& request : AnalyticsRequests(server))
        operations.push_back(request.target == kInit ? "init" : "log");
    return operations;
}

TEST_F(VexaAnalyticsTest, TheFirstSendOpensTheSessionAndLaterOnesOnlyLog) {
    engine::testing::TempDirectory data;
    backend_test::RunningBackend service(data.path(), certificates.localhost);
    auto* manager = Start(service.BaseUrl());
    ASSERT_NE(manager, nullptr);

    // Two sends started in the same frame share the one session request.
    EXPECT_EQ(engine::Inspector::Call("VexaAnalytics", "LogAsync", R"({"k": 1})"), engine::Inspector::CallResult::Ok);
    ASSERT_TRUE(Send({{"k", 2}}));
    ASSERT_TRUE(Send({{"k", 3}}));
    std::vector<backend::Request> received;
    ASSERT_TRUE(nettest::StepUntil(app, [&] {
        received.clear();
        for (const auto& request : service.Received())
            if (IsAnalytics(request.target)) received.push_back(request);
        return received.size() == 4;
    }));

    EXPECT_EQ(received[0].target, kInit);
    const auto init = backend::ParseForm(received[0].body).value_or(backend::Form{});
    ASSERT_EQ(init.size(), 6u);
    const std::pair<std::string, std::string> expected[] = {{"version", "1"},
                                                            {"platform", "Google_PlayStore"},
                                                            {"device", engine::SystemInfo::deviceModel()},
                                                            {"device_id", engine::SystemInfo::deviceUniqueIdentifier()},
                                                            {"project_id", engine::Application::identifier()},
                                                            {"project_version", engine::Application::version()}};
    for (std::size_t i = 0; i < init.size(); ++i) EXPECT_EQ(init[i], expected[i]);

    ASSERT_TRUE(VexaAnalytics::sessionId());
    const std::string session = *VexaAnalytics::sessionId();
    EXPECT_EQ(engine::Inspector::Read("VexaAnalytics", "sessionId"), session);
    std::vector<std::string> documents;
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_EQ(received[i].target, kLog);
        EXPECT_EQ(FieldOf(received[i].body, "session_id"), session);
        documents.push_back(FieldOf(received[i].body, "events_data"));
    }
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents, (std::vector<std::string>{R"({"k":1})", R"({"k":2})", R"({"k":3})"}));
    // A request is recorded as it arrives, before the service has stored its document.
    EXPECT_TRUE(nettest::StepUntil(app, [&] { return service.storage().Events(session).size() == 3u; }));

    EXPECT_THROW(engine::Inspector::Call("VexaAnalytics", "LogAsync", "[1]"), std::invalid_argument);
    EXPECT_THROW(engine::Inspector::Call("VexaAnalytics", "LogAsync", "{broken"), std::invalid_argument);
}

TEST_F(VexaAnalyticsTest, ASessionAnswerWithoutAnIdentifierOpensNoSessionAndTheNextSendTriesAgain) {
    LoopbackServer server(certificates.localhost);
    Start(server.Url(""), 0.5);
    struct Case {
        const char* what;
        ScriptedAnswer answer;
    };
    ScriptedAnswer reset = Answering(200, R"({"session_id": "abc"})");
    reset.resetMidBody = true;
    ScriptedAnswer silence = Answering(200, R"({"session_id": "abc"})");
    silence.hang = true;
    const Case cases[] = {
        {"no member", Answering(200, R"({"session": "abc"})")},
        {"null", Answering(200, R"({"session_id": null})")},
        {"empty", Answering(200, R"({"session_id": ""})")},
        {"a list", Answering(200, R"({"session_id": ["abc"]})")},
        {"not an object", Answering(200, R"(["abc"])")},
        {"not JSON", Answering(200, "session_id=abc")},
        {"an error status", Answering(500, R"({"session_id": "abc"})")},
        {"a broken transfer", reset},
        {"an answer that never comes", silence},
    };
    std::size_t sessionRequests = 0;
    for (const auto& testCase : cases) {
        server.Answer(testCase.answer);
        engine::Debug::StartCapture();
        ASSERT_TRUE(Send({{"k", 1}})) << testCase.what;
        EXPECT_TRUE(app.LogContains("Failed to get session id")) << testCase.what;
        EXPECT_FALSE(VexaAnalytics::sessionId()) << testCase.what;
        EXPECT_EQ(Operations(server), std::vector<std::string>(++sessionRequests, "init")) << testCase.what;
    }

    server.Answer(Answering(200, R"({"session_id": 42})"));
    ASSERT_TRUE(Send({{"k", 2}}));
    EXPECT_EQ(VexaAnalytics::sessionId(), "42");
    EXPECT_EQ(Operations(server).back(), "log");
    EXPECT_EQ(FieldOf(AnalyticsRequests(server).back().body, "session_id"), "42");
}

TEST_F(VexaAnalyticsTest, ALogForASessionTheBackendDoesNotKnowMakesTheNextSendOpenANewOne) {
    LoopbackServer server(certificates.localhost);
    int sessions = 0, logs = 0;
    server.Answer([&](const ReceivedRequest& request) {
        if (request.target == kInit)
            return Answering(200, json{{"session_id", "s" + std::to_string(++sessions)}}.dump());
        if (request.target != kLog) return Answering(404, "");
        return ++logs == 1 ? Answering(404, R"({"error": "unknown session"})") : Answering(200, R"({"status":"ok"})");
    });
    Start(server.Url(""));

    ASSERT_TRUE(Send({{"k", 1}}));
    EXPECT_FALSE(VexaAnalytics::sessionId());
    ASSERT_TRUE(Send({{"k", 2}}));
    ASSERT_TRUE(Send({{"k", 3}}));
    EXPECT_EQ(Operations(server), (std::vector<std::string>{"init", "log", "init", "log", "log"}));
    const auto requests = AnalyticsRequests(server);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(FieldOf(requests[1].body, "session_id"), "s1");
    EXPECT_EQ(FieldOf(requests[3].body, "session_id"), "s2");
    EXPECT_EQ(FieldOf(requests[4].body, "session_id"), "s2");
    EXPECT_EQ(FieldOf(requests[4].body, "events_data"), R"({"k":3})");
}

TEST_F(VexaAnalyticsTest, TheDeviceIdentifierNeverGoesInTheClearToAnotherMachine) {
    Start("http://analytics.example.com");
    ASSERT_TRUE(Send({{"k", 1}}));
    EXPECT_TRUE(app.LogContains("neither https nor this machine"));
    EXPECT_TRUE(app.LogContains("Failed to get session id"));
}

// A build that names no backend sends nothing and says so once, not an error per event.
TEST_F(VexaAnalyticsTest, WithoutABackendNothingIsSentAndItIsSaidOnce) {
    Start("");
    ASSERT_TRUE(Send({{"k", 1}}));
    ASSERT_TRUE(Send({{"k", 2}}));
    std::size_t said = 0;
    for (const auto& line : engine::Debug::Captured()) {
        EXPECT_LT(line.level, engine::LogLevel::Warning) << line.text;
        said +=
            line.text == "VexaAnalytics >> No backend is configured (BackendUrl is empty): no event documents are sent";
    }
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(VexaAnalytics::sessionId(), std::nullopt);
}

}  // namespace
