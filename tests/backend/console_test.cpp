// The console through the service's handler: who may see and change what, what a refused
// document says, and what the pages never show (tokens, device identifiers, raw markup).
#include "backend/console/console.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/console/html.hpp"
#include "backend/device_digest.hpp"
#include "backend/service.hpp"
#include "backend/tokens.hpp"
#include "backend/utc_time.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using backend::Request;
using nlohmann::json;

constexpr const char* kForm = "application/x-www-form-urlencoded";
const backend::AppKey kApp{"com.tarvo.hexabrawl", "Google_PlayStore"};

// Percent-encoded, as a form or a query carries it.
std::string Encoded(const std::string& text) { return backend::console::Query({{"v", text}}).substr(3); }

std::string Header(const backend::Answer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return "";
}

class Console : public ::testing::Test {
protected:
    engine::testing::TempDirectory data;
    std::unique_ptr<backend::Storage> storage = backend::OpenSqliteStorage(data.path());
    std::string salt = backend::LoadDeviceSalt(data.path());
    backend::Service service{*storage, {"https://127.0.0.1:9", salt}};

    backend::Answer Get(const std::string& target, const std::string& cookie) {
        return service.Handle({"GET", target, "", "", "", cookie, "10.0.0.1"});
    }
    backend::Answer Post(const std::string& target, const std::string& body, const std::string& cookie,
                         const std::string& client = "10.0.0.1") {
        return service.Handle({"POST", target, "", kForm, body, cookie, client});
    }
    // Logs in with a new console token; the Cookie header a browser would send back.
    std::string LogIn() {
        const std::string token = backend::NewToken();
        storage->AddConsoleToken(backend::HashToken(token));
        const auto answer = Post("/console/login", "token=" + token, "");
        EXPECT_EQ(answer.status, 303);
        const auto cookie = Header(answer, "Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }
    static std::string Secret(const std::string& cookie) { return cookie.substr(cookie.find('=') + 1); }
    std::string Csrf(const std::string& cookie) { return backend::console::CsrfToken(Secret(cookie)); }

    backend::Answer SaveConfig(const std::string& cookie, const std::string& kind, const std::string& document) {
        return Post("/console/config",
                    "csrf=" + Csrf(cookie) + "&package=" + kApp.package + "&platform=" + kApp.platform +
                        "&kind=" + kind + "&document=" + Encoded(document),
                    cookie);
    }
    json AdsGameReceives() {
        return json::parse(service
                               .Handle({"POST", "/config/ads", "", kForm,
                                        "package_name=" + kApp.package + "&platform=" + kApp.platform})
                               .body);
    }
    // One provider batch through the endpoint, today, from `device`.
    void Send(const std::string& batchId, const std::string& device, const std::string& session, const json& events) {
        const std::string now = backend::NowUtc();
        json batch = {{"batch_id", batchId},
                      {"provider", "engine"},
                      {"api_key", ""},
                      {"app", {{"package", kApp.package}, {"platform", kApp.platform}, {"version", "1.0"}}},
                      {"device_id", device},
                      {"session", session},
                      {"events", json::array()}};
        int seq = 0;
        for (const auto& event : events) {
            json stored = event;
            stored["seq"] = ++seq;
            stored["time"] = now.substr(0, 19) + ".000Z";
            stored.emplace("kind", "event");
            batch["events"].push_back(stored);
        }
        const auto answer = service.Handle({"POST", "/ingest/v1/batch", "", "application/json", batch.dump()});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
};

TEST_F(Console, WithoutAValidSessionEveryPageIsTheLoginPageAndNothingChanges) {
    const std::string forged = std::string(backend::console::kCookieName) + "=" + std::string(64, 'a');
    for (const std::string& cookie : {std::string(), forged, std::string("other=1")})
        for (const char* page : {"/console/", "/console/levels", "/console/events?name=x", "/console/config",
                                 "/console/requests", "/console/nothing"}) {
            const auto answer = Get(page, cookie);
            EXPECT_EQ(answer.status, 401) << page << " " << cookie;
            EXPECT_NE(answer.body.find("action=\"/console/login\""), std::string::npos) << page;
        }
    const auto post = Post("/console/config",
                           "package=com.tarvo.hexabrawl&platform=Google_PlayStore&kind=ads&document=%7B%7D", forged);
    EXPECT_EQ(post.status, 401);
    EXPECT_FALSE(storage->Config(kApp, backend::ConfigKind::Advertising));
}

TEST_F(Console, ALoginKeepsAStrictSecureSessionCookieAndLogoutEndsIt) {
    const std::string token = backend::NewToken();
    storage->AddConsoleToken(backend::HashToken(token));
    const auto login = Post("/console/login", "token=" + token, "");
    ASSERT_EQ(login.status, 303);
    EXPECT_EQ(Header(login, "Location"), "/console/");
    const auto cookie = Header(login, "Set-Cookie");
    for (const char* attribute : {"; Path=/", "; Max-Age=28800", "; HttpOnly", "; Secure", "; SameSite=Strict"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute << " in " << cookie;
    const std::string sent = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(Get("/console/", sent).status, 200);

    EXPECT_EQ(Post("/console/logout", "csrf=wrong", sent).status, 403);
    EXPECT_EQ(Get("/console/", sent).status, 200);
    EXPECT_EQ(Post("/console/logout", "csrf=" + Csrf(sent), sent).status, 303);
    EXPECT_EQ(Get("/console/", sent).status, 401);
}

TEST_F(Console, OnlyConsoleTokensLogInAndRevokingOneEndsItsSessions) {
    const std::string apiToken = backend::NewToken();
    storage->AddToken(backend::HashToken(apiToken), "");
    EXPECT_EQ(Post("/console/login", "token=" + apiToken, "", "10.0.0.7").status, 401);

    const std::string consoleToken = backend::NewToken();
    const auto id = storage->AddConsoleToken(backend::HashToken(consoleToken));
    EXPECT_FALSE(storage->TokenAllows(backend::HashToken(consoleToken), kApp.package));
    const auto login = Post("/console/login", "token=" + consoleToken, "", "10.0.0.8");
    ASSERT_EQ(login.status, 303);
    const auto cookie = Header(login, "Set-Cookie").substr(0, Header(login, "Set-Cookie").find(';'));
    EXPECT_EQ(Get("/console/", cookie).status, 200);
    ASSERT_TRUE(storage->RevokeToken(id));
    EXPECT_EQ(Get("/console/", cookie).status, 401);
}

TEST_F(Console, FailedLoginsAreJournaledAndSlowedForTheirSourceOnly) {
    const auto first = Post("/console/login", "token=tvb_guess", "", "10.0.0.66");
    EXPECT_EQ(first.status, 401);
    const auto second = Post("/console/login", "token=tvb_guess2", "", "10.0.0.66");
    EXPECT_EQ(second.status, 429);
    EXPECT_FALSE(Header(second, "Retry-After").empty());

    // Another source is not held back by the first one's failures, and its right token works.
    const std::string token = backend::NewToken();
    storage->AddConsoleToken(backend::HashToken(token));
    EXPECT_EQ(Post("/console/login", "token=" + token, "", "10.0.0.67").status, 303);
    // While it waits, even the right token does not get the first source in.
    EXPECT_EQ(Post("/console/login", "token=" + token, "", "10.0.0.66").status, 429);

    service.FlushJournal();
    int failed = 0;
    for (const auto& entry : storage->LastRequests(10)) {
        if (entry.target != "/console/login") continue;
        EXPECT_EQ(entry.fields, std::vector<std::string>{"token"});
        if (entry.status == 401) ++failed;
    }
    EXPECT_EQ(failed, 1);
}

TEST_F(Console, AChangeWithoutTheSessionsFormTokenIsRefused) {
    const auto cookie = LogIn();
    const auto other = LogIn();
    for (const std::string& csrf : {std::string(), std::string("csrf=nope&"), "csrf=" + Csrf(other) + "&"}) {
        const auto answer =
            Post("/console/config",
                 csrf + "package=com.tarvo.hexabrawl&platform=Google_PlayStore&kind=ads&document=%7B%7D", cookie);
        EXPECT_EQ(answer.status, 403) << csrf;
    }
    EXPECT_FALSE(storage->Config(kApp, backend::ConfigKind::Advertising));
}

TEST_F(Console, BadDocumentsAreRefusedWithTheReasonAndNothingIsStored) {
    const auto cookie = LogIn();
    struct Case {
        const char* kind;
        const char* document;
        const char* reason;
    };
    const std::string deep(100, '[');
    const Case cases[] = {
        {"preconfig", "{\"country\": ", "not valid JSON"},
        {"editor", "[1, 2]", "not a JSON object"},
        {"house-ads", deep.c_str(), "not valid JSON"},
        {"ads", R"({"default": "chartboost"})", "\"default\" is neither a list of entries nor an object of entries"},
        {"ads", R"({"default": [{"network": "chartboost"}, 7]})", "\"default\"[1] is not an entry"},
        {"ads", R"({"rewarded": {"a": {"type": "banner"}}})", "\"rewarded\".a: \"type\" is \"banner\""},
        {"ads", R"({"start": [{"cacheLimit": 1.5}]})", "\"cacheLimit\" is not a whole number of 32 bits"},
        {"ads", R"({"start": [{"cacheLimit": 4294967296}]})", "\"cacheLimit\" is not a whole number of 32 bits"},
        {"ads", R"({"middle": [{"placementId": 12}]})", "\"placementId\" is not a text"},
    };
    for (const auto& testCase : cases) {
        const auto answer = SaveConfig(cookie, testCase.kind, testCase.document);
        EXPECT_EQ(answer.status, 400) << testCase.document;
        EXPECT_NE(answer.body.find(backend::console::Escape(testCase.reason)), std::string::npos)
            << testCase.reason << "\n"
            << answer.body;
        // The refused text is offered again for correction.
        EXPECT_NE(answer.body.find(backend::console::Escape(testCase.document)), std::string::npos);
    }
    for (const auto kind : {backend::ConfigKind::PreConfiguration, backend::ConfigKind::Advertising,
                            backend::ConfigKind::HouseAdvertising, backend::ConfigKind::Editor})
        EXPECT_FALSE(storage->Config(kApp, kind));
}

TEST_F(Console, AChangedAdvertisingBodyMovesItsVersionOnUnlessTheEditorSetOne) {
    const auto cookie = LogIn();
    ASSERT_EQ(AdsGameReceives()["version"], 1);
    const std::string entries =
        R"("default": [{"network": "chartboost", "type": "interstitial", "placementId": "Start"}])";

    ASSERT_EQ(SaveConfig(cookie, "ads", "{\"version\": 1, " + entries + "}").status, 303);
    EXPECT_EQ(AdsGameReceives()["version"], 2);
    EXPECT_EQ(AdsGameReceives()["default"][0]["placementId"], "Start");

    // The same body again: nothing for games to store anew.
    ASSERT_EQ(SaveConfig(cookie, "ads", "{\"version\": 2, " + entries + "}").status, 303);
    EXPECT_EQ(AdsGameReceives()["version"], 2);

    ASSERT_EQ(SaveConfig(cookie, "ads", "{\"version\": \"spring\", " + entries + "}").status, 303);
    EXPECT_EQ(AdsGameReceives()["version"], "spring");

    // A version that does not count up is replaced by one that differs from it.
    ASSERT_EQ(SaveConfig(cookie, "ads", R"({"version": "spring", "start": []})").status, 303);
    EXPECT_EQ(AdsGameReceives()["version"], 1);

    // Documents of other kinds are stored as they are.
    ASSERT_EQ(SaveConfig(cookie, "preconfig", R"({"country": "DE"})").status, 303);
    EXPECT_EQ(*storage->Config(kApp, backend::ConfigKind::PreConfiguration), R"({"country": "DE"})");
}

TEST_F(Console, PagesEscapeWhatClientsSentAndNeverShowDevicesOrTokens) {
    const std::string device = "device-SECRET-5678";
    const std::string hostile = "<script>alert(1)</script>";
    Send("0123456789abcdef0123456789abcdef", device, "\"><img src=x onerror=alert(2)>",
         json::array({{{"name", hostile}, {"params", {{"<b>key", "</td><script>x</script>"}}}},
                      {{"name", "GameOver"}, {"params", {{"OnLevelFail", "1"}}}}}));
    const std::string token = backend::NewToken();
    storage->AddToken(backend::HashToken(token), "");
    // A token someone put in an address, and a device identifier in a form, both journaled.
    service.Handle({"GET", "/api/editorconfig/gp/com.tarvo.hexabrawl?t=" + token, "Bearer " + token, "", ""});
    service.Handle({"POST", "/default/getPreConfigMetadata", "", kForm,
                    "package_name=com.tarvo.hexabrawl&platform=Google_PlayStore&device_id=" + device});
    service.FlushJournal();

    const auto cookie = LogIn();
    const auto digest = backend::DeviceDigest(salt, device);
    const std::string session = Encoded("\"><img src=x onerror=alert(2)>");
    const std::vector<std::string> pages{"/console/",
                                         "/console/levels",
                                         "/console/events",
                                         "/console/events?session=" + session,
                                         "/console/events?name=" + Encoded(hostile),
                                         "/console/config",
                                         "/console/requests"};
    for (const auto& page : pages) {
        const auto answer = Get(page, cookie);
        EXPECT_EQ(answer.status, 200) << page;
        EXPECT_EQ(answer.body.find("<script"), std::string::npos) << page;
        EXPECT_EQ(answer.body.find("<img"), std::string::npos) << page;
        EXPECT_EQ(answer.body.find("<b>"), std::string::npos) << page;
        EXPECT_EQ(answer.body.find(device), std::string::npos) << page;
        EXPECT_EQ(answer.body.find(device.substr(0, 14)), std::string::npos) << page;
        EXPECT_EQ(answer.body.find(digest), std::string::npos) << page;
        EXPECT_EQ(answer.body.find(token.substr(4)), std::string::npos) << page;
        EXPECT_EQ(answer.body.find(Secret(cookie)), std::string::npos) << page;
    }
    EXPECT_NE(Get("/console/events", cookie).body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(Get("/console/requests", cookie).body.find("5678"), std::string::npos);
}

TEST_F(Console, PagesShowTheDaysLevelsEventsAndRequestsAsked) {
    for (int device = 0; device < 3; ++device) {
        json events = json::array({{{"name", "GameOver"}, {"params", {{"OnLevelFail", "1"}}}},
                                   {{"name", "LevelFinish"}, {"params", {{"level", "1"}}}}});
        if (device < 2) events.push_back({{"name", "GameOver"}, {"params", {{"OnLevelFail", "2"}}}});
        std::string id = std::string(31, '0') + std::to_string(device);
        Send(id, "device-" + std::to_string(device), "session-" + std::to_string(device), events);
    }
    const auto cookie = LogIn();
    const auto levels = Get("/console/levels", cookie).body;
    EXPECT_NE(levels.find("<td>Level 1</td><td class=\"n\">3</td><td class=\"n\">3</td>"), std::string::npos) << levels;
    EXPECT_NE(levels.find("<td>Level 2</td><td class=\"n\">2</td><td class=\"n\">0</td>"), std::string::npos);
    EXPECT_NE(levels.find("<svg"), std::string::npos);

    const auto overview = Get("/console/", cookie).body;
    EXPECT_NE(overview.find("<td>" + backend::NowUtc().substr(0, 10) +
                            "</td><td class=\"n\">3</td><td class=\"n\">3</td><td class=\"n\">8</td>"),
              std::string::npos)
        << overview;
    EXPECT_NE(overview.find("session-2"), std::string::npos);

    const auto gameOver = Get("/console/events?name=GameOver", cookie).body;
    EXPECT_NE(gameOver.find("OnLevelFail = 1</code> <span class=\"muted\">3</span>"), std::string::npos) << gameOver;
    EXPECT_EQ(gameOver.find(">LevelFinish<"), std::string::npos);
    EXPECT_EQ(Get("/console/events?day=yesterday", cookie).status, 400);
    const auto session = Get("/console/events?session=session-0", cookie).body;
    EXPECT_LT(session.find("OnLevelFail&quot;:&quot;1"), session.find("level&quot;:&quot;1"));

    service.Handle({"POST", "/config/ads", "", kForm, "package_name=bad name"});
    service.FlushJournal();
    const auto requests = Get("/console/requests?path=%2Fconfig%2F&status=400", cookie).body;
    EXPECT_NE(requests.find("<code>/config/ads</code>"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("/ingest/v1/batch"), std::string::npos);
    EXPECT_EQ(Get("/console/requests?status=abc", cookie).status, 400);
}

}  // namespace
