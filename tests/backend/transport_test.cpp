// The service through real HTTPS requests from the engine's request facility.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/tokens.hpp"
#include "engine/net/json_client.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/net/net_test_support.hpp"

namespace {

using nlohmann::json;

// Package and platform match the pair the restart test configures, so the stored country shows up
// in answers to this form.
engine::WebForm AppForm() {
    engine::WebForm form;
    form.AddField("package_name", "com.tarvo.hexabrawl");
    form.AddField("platform", "Google_PlayStore");
    form.AddField("device_id", "device-1234");
    return form;
}

// Runs a real server on a loopback port and a client application side by side. Members are built
// in the order declared, and the order is needed: the certificates are written into `directory`,
// and the backend needs both `data` and the certificates.
class BackendTransport : public ::testing::Test {
protected:
    // The body runs after the members are built, so the authority already exists. Without it the
    // client would have no reason to accept the server's test certificate.
    BackendTransport() { engine::WebRequests::SetExtraCertificateAuthorities(certificates.authority); }

    // Drives the app until the request has ended, then hands the request back for its result to be
    // read. EXPECT is used because the fatal ASSERT macros work only in functions that return
    // void.
    engine::WebRequest Finished(engine::WebRequest request) {
        EXPECT_TRUE(nettest::Finish(app, request));
        return request;
    }
    // The default form is built anew for each call, so fields added to one form do not reach
    // another request.
    engine::WebRequest Post(std::string_view path, const engine::WebForm& form = AppForm(),
                            engine::WebRequestOptions options = {}) {
        return Finished(engine::WebRequest::Post(backend->Url(path), form, std::move(options)));
    }
    // The task moves on while the app is stepped, so this waits by stepping rather than by
    // blocking. It may return a failed task; callers check Error or Succeeded.
    engine::AsyncResult<json> GetJson(std::string_view path, engine::HttpHeaders headers = {}) {
        auto task = engine::GetJson(backend->Url(path), std::move(headers));
        EXPECT_TRUE(nettest::StepUntil(app, [&] { return task.IsDone(); }));
        return task;
    }

    engine::testing::TempDirectory directory;
    engine::testing::TempDirectory data;
    engine::testing::TestCertificates certificates{directory.path()};
    engine::testing::TestApp app;
    std::unique_ptr<backend_test::RunningBackend> backend =
        std::make_unique<backend_test::RunningBackend>(data.path(), certificates.localhost);
};

TEST_F(BackendTransport, FormEndpointsAnswerOverHttpsWithAddressesBackAtTheService) {
    const auto pre = Post("/default/getPreConfigMetadata");
    ASSERT_EQ(pre.error(), std::nullopt) << pre.text();
    const auto answer = json::parse(pre.text());
    // The expected address includes the port of the running server, so the service must have been
    // given its real base address.
    EXPECT_EQ(answer["ad_config_url"], backend->Url("/config/ads"));
    EXPECT_EQ(answer["house_ad_config_url"], backend->Url("/config/house-ads"));

    // The address the answer names is reachable as it is.
    const auto ads = Finished(engine::WebRequest::Post(answer["ad_config_url"].get<std::string>(), AppForm()));
    ASSERT_EQ(ads.error(), std::nullopt);
    EXPECT_TRUE(json::parse(ads.text())["default"].is_array());
    EXPECT_TRUE(json::parse(Post("/config/house-ads").text()).is_object());
}

TEST_F(BackendTransport, EditorConfigurationNeedsAValidBearerToken) {
    const std::string token = backend::NewToken();
    backend->storage().AddToken(backend::HashToken(token), "");
    const auto path = "/api/editorconfig/gp/com.tarvo.hexabrawl";

    // No header and an unknown token must look the same to the client.
    EXPECT_EQ(GetJson(path).Error(), "HTTP error 401");
    EXPECT_EQ(GetJson(path, {{"Authorization", "Bearer tvb_wrong"}}).Error(), "HTTP error 401");
    // The same path succeeds once the header holds the plain token whose digest was stored above.
    const auto granted = GetJson(path, {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(granted.Succeeded()) << granted.Error();
    EXPECT_EQ(granted.Value()["packageId"], "com.tarvo.hexabrawl");
}

TEST_F(BackendTransport, BadRequestsAndRequestsPastTheLimitsGetFourHundredAnswers) {
    // The platform is valid, so the missing package name is what earns the 400; the GET below has
    // the right path but the wrong method.
    engine::WebForm noPackage;
    noPackage.AddField("platform", "Google_PlayStore");
    EXPECT_EQ(Post("/default/getPreConfigMetadata", noPackage).responseCode(), 400);
    EXPECT_EQ(Finished(engine::WebRequest::Get(backend->Url("/default/getPreConfigMetadata"))).responseCode(), 405);

    auto large = AppForm();
    // The value alone is 1024 * 1024 = 1048576 bytes, and the names and other fields come on top,
    // which takes the body past the server's default limit.
    large.AddField("installed_apps", std::string(1024 * 1024, 'a'));
    EXPECT_EQ(Post("/default/getPreConfigMetadata", large).responseCode(), 413);

    engine::WebRequestOptions manyHeaders;
    // Adds 70 headers, X-Field-0 to X-Field-69. The form is the usual valid one, so their number
    // is what brings the 431.
    for (int i = 0; i < 70; ++i) manyHeaders.headers.emplace_back("X-Field-" + std::to_string(i), "1");
    EXPECT_EQ(Post("/default/getPreConfigMetadata", AppForm(), manyHeaders).responseCode(), 431);

    // The service is still there for the next client.
    EXPECT_EQ(Post("/default/getPreConfigMetadata").responseCode(), 200);
}

TEST_F(BackendTransport, ARestartKeepsTheConfigurationAndTheEvents) {
    backend->storage().SetConfig({"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::PreConfiguration,
                                 R"({"country": "DE"})");
    engine::WebForm init;
    // Six fields are filled with the same placeholder; the service needs them to be there to open
    // a session.
    for (const char* field : {"version", "platform", "device", "device_id", "project_id", "project_version"})
        init.AddField(field, "1");
    const auto session = json::parse(Post("/amazon_rtn/tarvo_analytics.php?op=init", init).text());
    // at() throws when the key is absent, so an answer without a session ends the test here and
    // not in a later, less clear failure.
    const std::string sessionId = session.at("session_id");
    engine::WebForm log;
    log.AddField("session_id", sessionId);
    log.AddField("events_data", R"({"event":"LevelFinish"})");
    ASSERT_EQ(Post("/amazon_rtn/tarvo_analytics.php?op=log", log).responseCode(), 200);

    // Destroying the old backend first stops its server and joins its thread before the directory
    // is opened again. Assigning the new one directly would construct it while the old one was
    // still running.
    backend.reset();
    // Post and GetJson ask the current `backend` for its address, so later requests reach the new
    // server even if its port differs.
    backend = std::make_unique<backend_test::RunningBackend>(data.path(), certificates.localhost);

    EXPECT_EQ(json::parse(Post("/default/getPreConfigMetadata").text())["country"], "DE");
    const auto events = backend->storage().Events(sessionId);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::parse(events[0])["event"], "LevelFinish");
    // The session was opened before the restart; a 200 here shows that the new service still knows
    // it.
    log.AddField("events_data", R"({"event":"LevelStart"})");
    EXPECT_EQ(Post("/amazon_rtn/tarvo_analytics.php?op=log", log).responseCode(), 200);
}

}  // namespace
