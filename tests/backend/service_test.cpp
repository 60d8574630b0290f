#include "backend/service.hpp"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "backend/device_digest.hpp"
#include "backend/form.hpp"
#include "backend/journal_writer.hpp"
#include "backend/tokens.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using backend::Request;
using nlohmann::json;

constexpr const char* kForm = "application/x-www-form-urlencoded";
// The package and platform here are the pair that the tests pass to SetConfig, so a stored
// configuration applies to requests with this form.
constexpr const char* kAppForm = "package_name=com.tarvo.hexabrawl&platform=Google_PlayStore&device_id=device-1234";

class BackendService : public ::testing::Test {
protected:
    engine::testing::TempDirectory data;
    std::unique_ptr<backend::Storage> storage = backend::OpenSqliteStorage(data.path());
    backend::Service service{*storage, {"https://127.0.0.1:9", backend::LoadDeviceSalt(data.path())}};

    // Request is filled by position: method, target, authorization, content type, body. Here the
    // authorization is left out, while Get leaves out the type and the body.
    backend::Answer Post(const std::string& target, const std::string& body, const std::string& type = kForm) {
        return service.Handle({"POST", target, "", type, body});
    }
    backend::Answer Get(const std::string& target, const std::string& authorization = "") {
        return service.Handle({"GET", target, authorization, "", ""});
    }
};

TEST_F(BackendService, PreConfigurationPointsBackAtTheServiceAndTheStudioCanChangeIt) {
    auto answer = json::parse(Post("/default/getPreConfigMetadata", kAppForm).body);
    EXPECT_EQ(answer["ad_config_url"], "https://127.0.0.1:9/config/ads");
    EXPECT_EQ(answer["house_ad_config_url"], "https://127.0.0.1:9/config/house-ads");
    EXPECT_EQ(answer["country"], "US");
    EXPECT_EQ(answer["enable_vfr"], false);

    storage->SetConfig({"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::PreConfiguration,
                       R"({"country": "DE", "ad_config_url": null})");
    // Written past the service, as another process would: its copy follows within milliseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        answer = json::parse(Post("/default/getPreConfigMetadata", kAppForm).body);
        if (answer["country"] == "DE") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(answer["country"], "DE");
    EXPECT_FALSE(answer.contains("ad_config_url"));

    const auto ads = json::parse(Post("/config/ads", kAppForm).body);
    EXPECT_TRUE(ads.contains("version"));
    for (const auto* placement : {"default", "start", "middle", "rewarded"}) EXPECT_TRUE(ads[placement].is_array());
    EXPECT_EQ(ads["rewarded"][0]["type"], "rewarded");
    EXPECT_TRUE(json::parse(Post("/config/house-ads", kAppForm).body).is_object());
}

TEST_F(BackendService, BadRequestsGetTheirOwnFourHundredAnswers) {
    struct Case {
        Request request;
        int status;
    };
    // The first four rows are bad forms: a broken escape, no package name, a character not allowed
    // in a package name, an unknown platform. Next come a wrong content type (415), a wrong method
    // (405) and an unknown path (404). The "xbox" row carries a token that was not registered and
    // still expects 404, so the platform is judged before the token. The analytics rows cover an
    // unknown operation, missing fields and an unknown session.
    const Case cases[] = {
        {{"POST", "/default/getPreConfigMetadata", "", kForm, "package_name=a%zz"}, 400},
        {{"POST", "/default/getPreConfigMetadata", "", kForm, "platform=Google_PlayStore"}, 400},
        {{"POST", "/default/getPreConfigMetadata", "", kForm, "package_name=a;rm&platform=Google_PlayStore"}, 400},
        {{"POST", "/default/getPreConfigMetadata", "", kForm, "package_name=com.a&platform=Nintendo"}, 400},
        {{"POST", "/default/getPreConfigMetadata", "", "application/json", "{}"}, 415},
        {{"GET", "/default/getPreConfigMetadata", "", "", ""}, 405},
        {{"POST", "/nothing/here", "", kForm, kAppForm}, 404},
        {{"GET", "/api/editorconfig/xbox/com.a", "Bearer t", "", ""}, 404},
        {{"POST", "/amazon_rtn/tarvo_analytics.php?op=drop", "", kForm, "session_id=1"}, 400},
        {{"POST", "/amazon_rtn/tarvo_analytics.php?op=init", "", kForm, "version=1"}, 400},
        {{"POST", "/amazon_rtn/tarvo_analytics.php?op=log", "", kForm, "session_id=nope&events_data=%7B%7D"}, 404},
    };
    for (const auto& testCase : cases) {
        const auto answer = service.Handle(testCase.request);
        EXPECT_EQ(answer.status, testCase.status)
            << testCase.request.method << " " << testCase.request.target << " " << testCase.request.body;
        // A refusal must also carry an explanation, not just a status.
        EXPECT_FALSE(answer.problem.empty());
    }
}

TEST_F(BackendService, MethodsNotAllowedNameTheAllowedOnes) {
    const std::pair<Request, std::string> cases[] = {
        {{"POST", "/health", "", "", ""}, "GET, HEAD"},
        {{"PUT", "/config/ads", "", kForm, kAppForm}, "POST"},
        {{"DELETE", "/api/editorconfig/gp/com.a", "", "", ""}, "GET"},
    };
    for (const auto& [request, allowed] : cases) {
        const auto answer = service.Handle(request);
        EXPECT_EQ(answer.status, 405) << request.target;
        EXPECT_EQ(answer.headers, (std::vector<std::pair<std::string, std::string>>{{"Allow", allowed}}));
    }
}

TEST_F(BackendService, EditorConfigurationNeedsATokenThatIsStoredOnlyAsItsDigest) {
    const std::string token = backend::NewToken();
    storage->AddToken(backend::HashToken(token), "com.tarvo.hexabrawl");
    const std::string path = "/api/editorconfig/amazon/com.tarvo.hexabrawl";
    EXPECT_EQ(Get(path).status, 401);
    EXPECT_EQ(Get(path, "Bearer ").status, 401);
    EXPECT_EQ(Get(path, "Bearer " + token + "x").status, 401);
    EXPECT_EQ(Get("/api/editorconfig/amazon/com.other.game", "Bearer " + token).status, 401);
    const auto answer = Get(path, "Bearer " + token);
    ASSERT_EQ(answer.status, 200);
    const auto config = json::parse(answer.body);
    EXPECT_EQ(config["packageId"], "com.tarvo.hexabrawl");
    EXPECT_EQ(config["platform"], "Amazon_AppStore");
    EXPECT_EQ(config["ads"]["chartboost"]["AppSignature"], "");
    EXPECT_EQ(Get(path, "Bearer " + token).problem.find(token), std::string::npos);
    for (const auto* scheme : {"bearer ", "BEARER  ", "bEaReR "}) EXPECT_EQ(Get(path, scheme + token).status, 200);
    EXPECT_EQ(Get(path, "Bearer" + token).status, 401);
    EXPECT_EQ(Get(path, "Basic " + token).status, 401);
}

TEST_F(BackendService, EventDocumentsPastTheNestingLimitAreRefusedAndOthersKeptAsSent) {
    const auto opened = Post("/amazon_rtn/tarvo_analytics.php?op=init",
                             "version=1&platform=Android&device=Pixel&device_id=d-42&project_id=p&project_version=2");
    const std::string session = json::parse(opened.body)["session_id"];
    auto log = [&](const std::string& document) {
        std::string encoded;
        for (const char c : document) encoded += c == '[' ? "%5B" : c == ']' ? "%5D" : std::string(1, c);
        return Post("/amazon_rtn/tarvo_analytics.php?op=log", "session_id=" + session + "&events_data=" + encoded);
    };
    const auto deep = log(std::string(70000, '[') + std::string(70000, ']'));
    EXPECT_EQ(deep.status, 400);
    EXPECT_NE(json::parse(deep.body)["error"].get<std::string>().find("limit of 64 levels"), std::string::npos);
    EXPECT_EQ(log(std::string(65, '[') + std::string(65, ']')).status, 400);
    EXPECT_EQ(log(std::string(64, '[') + std::string(64, ']')).status, 200);
    EXPECT_EQ(log("[1,+2.50,+%22%C3%A9%22]").status, 200);
    EXPECT_EQ(log("%22%FF%22").status, 400) << "not UTF-8";
    EXPECT_EQ(storage->Events(session),
              (std::vector<std::string>{std::string(64, '[') + std::string(64, ']'), "[1, 2.50, \"\xC3\xA9\"]"}));
}

TEST_F(BackendService, AStorageCallThatThrowsIsAFiveHundredAndTheServiceGoesOn) {
    const auto opened = Post("/amazon_rtn/tarvo_analytics.php?op=init",
                             "version=1&platform=Android&device=Pixel&device_id=d-42&project_id=p&project_version=2");
    const std::string session = json::parse(opened.body)["session_id"];
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "backend.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);  // the journal may be writing
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE events", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const auto failed = Post("/amazon_rtn/tarvo_analytics.php?op=log", "session_id=" + session + "&events_data=%7B%7D");
    EXPECT_EQ(failed.status, 500);
    EXPECT_NE(failed.problem.find("events"), std::string::npos) << failed.problem;
    EXPECT_TRUE(json::parse(failed.body).contains("error"));
    EXPECT_EQ(Post("/default/getPreConfigMetadata", kAppForm).status, 200);
    EXPECT_EQ(service.Handle({"GET", "/ready", "", "", ""}).status, 200) << "the database itself still answers";
}

TEST_F(BackendService, AnalyticsSessionsKeepTheirEventsAndEverythingSurvivesARestart) {
    const auto opened = Post("/amazon_rtn/tarvo_analytics.php?op=init",
                             "version=1&platform=Android&device=Pixel&device_id=d-42&project_id=p&project_version=2");
    ASSERT_EQ(opened.status, 200);
    const std::string session = json::parse(opened.body)["session_id"];
    EXPECT_EQ(Post("/amazon_rtn/tarvo_analytics.php?op=log",
                   "session_id=" + session + "&events_data=%7B%22event%22%3A%22LevelFinish%22%7D")
                  .status,
              200);
    EXPECT_EQ(Post("/amazon_rtn/tarvo_analytics.php?op=log", "session_id=" + session + "&events_data=%7Bbroken").status,
              400);
    storage->SetConfig({"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::Advertising,
                       R"({"version": 7})");
    Post("/default/getPreConfigMetadata", std::string(kAppForm) + "&user_id=player-99&timezone=UTC&timezone=CET");

    service.FlushJournal();
    storage = backend::OpenSqliteStorage(data.path());
    backend::Service restarted(*storage, {"https://127.0.0.1:9", backend::LoadDeviceSalt(data.path())});
    EXPECT_EQ(storage->Events(session), (std::vector<std::string>{R"({"event":"LevelFinish"})"}));
    EXPECT_EQ(json::parse(restarted.DocumentFor({"com.tarvo.hexabrawl", "Google_PlayStore"},
                                                backend::ConfigKind::Advertising))["version"],
              7);
    const auto journal = storage->LastRequests(1);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].fields,
              (std::vector<std::string>{"package_name", "platform", "device_id", "user_id", "timezone", "timezone"}));
    EXPECT_EQ(journal[0].deviceId, "****1234");
    EXPECT_EQ(journal[0].userId, "****r-99");
}

TEST(BackendForm, KeepsOrderAndRepeatsAndRefusesBadEscapes) {
    // A plus sign turns into a space and %21 into "!", so b reads "x y!". Both values of a stay,
    // in their places, and the bare name flag still counts as a field.
    const auto form = backend::ParseForm("a=1&b=x+y%21&a=2&empty=&flag");
    ASSERT_TRUE(form);
    EXPECT_EQ(*form, (backend::Form{{"a", "1"}, {"b", "x y!"}, {"a", "2"}, {"empty", ""}, {"flag", ""}}));
    // One escape is cut short and the other has a digit that is not hexadecimal; either makes the
    // parser refuse the whole form.
    EXPECT_FALSE(backend::ParseForm("a=%4"));
    EXPECT_FALSE(backend::ParseForm("a=%G1"));
}

}  // namespace

TEST(JournalWriter, EntriesWaitToJoinOneBatchButAFlushOrTheWritersEndWritesThemAtOnce) {
    engine::testing::TempDirectory data;
    const auto storage = backend::OpenSqliteStorage(data.path());
    const auto entry = [](const char* target) {
        backend::JournalEntry journal;
        journal.time = "2026-12-31T17:00:00Z";
        journal.method = "POST";
        journal.target = target;
        journal.status = 200;
        return journal;
    };
    {
        backend::JournalWriter writer(*storage, std::chrono::hours(1));
        writer.Add(entry("/a"));
        writer.Add(entry("/b"));
        writer.Flush();  // would wait the hour out if the flush did not cut the interval short
        ASSERT_EQ(storage->LastRequests(5).size(), 2u);
        writer.Add(entry("/c"));
    }
    const auto journal = storage->LastRequests(5);
    ASSERT_EQ(journal.size(), 3u) << "what is queued is written as the writer goes";
    EXPECT_EQ(journal[2].target, "/c");
}
