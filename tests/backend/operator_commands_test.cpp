// The operator's commands, through the tarvo-backend executable on data directories of
// their own.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "backend/service.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using engine::testing::ChildOptions;
using engine::testing::ChildRun;
using nlohmann::json;

class OperatorCommands : public ::testing::Test {
protected:
    ChildRun Run(std::vector<std::string> arguments, ChildOptions options = {}) {
        arguments.insert(arguments.begin(), {"--data-dir", data.string()});
        return RunBare(std::move(arguments), std::move(options));
    }
    static ChildRun RunBare(std::vector<std::string> arguments, ChildOptions options = {}) {
        options.timeLimit = std::chrono::seconds(30);
        return engine::testing::RunChild(TARVO_BACKEND_BINARY, arguments, options);
    }
    std::string File(const std::string& name, const std::string& text) {
        const auto path = directory.path() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    static std::vector<json> Lines(const std::string& text) {
        std::vector<json> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    engine::testing::TempDirectory directory;
    std::filesystem::path data = directory.path() / "data";
};

TEST_F(OperatorCommands, ReadingCommandsOnADirectoryWithoutDataSaySoAndCreateNothing) {
    const std::vector<std::vector<std::string>> reads = {
        {"requests", "--last", "3"},    {"sessions"},
        {"events", "--session", "abc"}, {"token", "list"},
        {"token", "revoke", "1"},       {"config", "show", "--package", "com.a", "--kind", "ads"},
    };
    for (const auto& arguments : reads) {
        const auto run = Run(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0] << ": " << run.Summary();
        EXPECT_NE(run.err.find("no data in " + data.string()), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(data)) << arguments[0];
    }
}

TEST_F(OperatorCommands, UsageErrorsExitTwoAndMistakesFoundWhileRunningExitOne) {
    EXPECT_EQ(Run({"token", "create"}).status, 0);
    const std::string good = File("good.json", R"({"version": 2})");
    std::string deep;
    for (int i = 0; i < 70000; ++i) deep += '[';
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "--bogus"},
        {{"requests", "--last", "0"}, 2, "--last"},
        {{"token", "revoke", "first"}, 2, "ID"},
        {{"token", "create", "--console", "--package", "com.a"}, 2, "--package"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{"events", "--session", "nope"}, 1, "no session \"nope\""},
        {{"token", "revoke", "99"}, 1, "no token 99"},
        {{"config", "set", "--package", "com.a", "--platform", "Nintendo", "--kind", "ads", good},
         1,
         "unknown platform \"Nintendo\""},
        {{"config", "set", "--package", "com a;", "--kind", "ads", good}, 1, "not a package identifier"},
        {{"config", "set", "--package", "com.a", "--kind", "adverts", good}, 1, "unknown kind \"adverts\""},
        {{"config", "set", "--package", "com.a", "--kind", "ads", good + ".missing"}, 1, "cannot read"},
        {{"config", "set", "--package", "com.a", "--kind", "ads", File("array.json", "[1]")}, 1, "JSON object"},
        {{"config", "set", "--package", "com.a", "--kind", "ads", File("deep.json", deep)}, 1, "limit of 64 levels"},
    };
    for (const auto& testCase : cases) {
        const auto run = Run(testCase.arguments);
        EXPECT_EQ(run.status, testCase.status) << testCase.arguments[0] << " " << run.Summary() << run.err;
        EXPECT_NE(run.err.find(testCase.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(RunBare({"--data-dir", "", "requests"}).status, 2);
    EXPECT_EQ(Run({"--help"}).status, 0);
}

TEST_F(OperatorCommands, ConfigSetReplacesTheStudiosDocumentAndMergeLaysOneOverIt) {
    const std::vector<std::string> target = {
        "--package", "com.tarvo.hexabrawl", "--platform", "Amazon_AppStore", "--kind", "preconfig"};
    auto command = [&](std::vector<std::string> head, const std::string& file = "") {
        head.insert(head.end(), target.begin(), target.end());
        if (!file.empty()) head.push_back(file);
        return Run(head);
    };
    const auto set = command({"config", "set"}, File("a.json", R"({"country": "DE", "disable_promo": true})"));
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.err.find("replaced"), std::string::npos) << set.err;
    ASSERT_EQ(command({"config", "set", "--merge"}, File("b.json", R"({"country": "FR", "enable_vfr": true})")).status,
              0);
    auto shown = json::parse(command({"config", "show"}).out);
    EXPECT_EQ(shown["country"], "FR");
    EXPECT_EQ(shown["disable_promo"], true);
    EXPECT_EQ(shown["enable_vfr"], true);

    ASSERT_EQ(command({"config", "set"}, File("c.json", R"({"ad_config_url": null})")).status, 0);
    shown = json::parse(command({"config", "show"}).out);
    EXPECT_EQ(shown["country"], "US") << "set replaced the studio's document, back to the built-in country";
    EXPECT_EQ(shown["disable_promo"], false);
    EXPECT_FALSE(shown.contains("ad_config_url"));
}

TEST_F(OperatorCommands, TokensAreListedWithoutThemselvesAndRevokedById) {
    const auto created = Run({"token", "create", "--package", "com.tarvo.hexabrawl"});
    ASSERT_EQ(created.status, 0) << created.err;
    const std::string token = created.out.substr(0, created.out.find('\n'));
    ASSERT_EQ(Run({"token", "create"}).status, 0);
    const auto console = Run({"token", "create", "--console"});
    ASSERT_EQ(console.status, 0) << console.err;
    const std::string consoleToken = console.out.substr(0, console.out.find('\n'));

    auto service = [&](const std::string& authorization) {
        const auto storage = backend::OpenSqliteStorage(data);
        backend::Service endpoints(*storage, {"https://127.0.0.1:9", "salt"});
        return endpoints.Handle({"GET", "/api/editorconfig/gp/com.tarvo.hexabrawl", authorization, "", ""}).status;
    };
    EXPECT_EQ(service("Bearer " + token), 200);
    EXPECT_EQ(service("Bearer " + consoleToken), 401) << "a console token opens the console only";

    const auto listed = Run({"token", "list"});
    EXPECT_EQ(listed.out.find(token.substr(4)), std::string::npos);
    EXPECT_EQ(listed.out.find(consoleToken.substr(4)), std::string::npos);
    auto tokens = Lines(listed.out);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2]["console"], true);
    EXPECT_EQ(tokens[0]["console"], false);
    EXPECT_EQ(Run({"token", "revoke", std::to_string(tokens[2]["id"].get<int>())}).status, 0);
    tokens = Lines(Run({"token", "list"}).out);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0]["package"], "com.tarvo.hexabrawl");
    EXPECT_NE(tokens[0]["last_used"], "");
    EXPECT_EQ(tokens[1]["package"], "");
    EXPECT_EQ(tokens[1]["last_used"], "");

    const auto id = std::to_string(tokens[0]["id"].get<int>());
    EXPECT_EQ(Run({"token", "revoke", id}).status, 0);
    EXPECT_EQ(service("Bearer " + token), 401);
    EXPECT_EQ(Lines(Run({"token", "list"}).out).size(), 1u);
    EXPECT_EQ(Run({"token", "revoke", id}).status, 1);
}

TEST_F(OperatorCommands, SessionsEventsAndRequestsShowWhatTheGamesSent) {
    std::string session;
    {
        const auto storage = backend::OpenSqliteStorage(data);
        backend::Service service(*storage, {"https://127.0.0.1:9", "salt"});
        const auto opened =
            service.Handle({"POST", "/amazon_rtn/tarvo_analytics.php?op=init", "", "application/x-www-form-urlencoded",
                            "version=1&platform=Android&device=Pixel&device_id=d-42&project_id=com.a&"
                            "project_version=3"});
        session = json::parse(opened.body)["session_id"];
        service.Handle({"POST", "/amazon_rtn/tarvo_analytics.php?op=log", "", "application/x-www-form-urlencoded",
                        "session_id=" + session + "&events_data=%7B%22e%22%3A+1%7D"});
    }
    const auto sessions = Lines(Run({"sessions", "--last", "5"}).out);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["id"], session);
    EXPECT_EQ(sessions[0]["project_id"], "com.a");
    EXPECT_EQ(sessions[0]["events"], 1);
    EXPECT_EQ(Run({"events", "--session", session}).out, "{\"e\": 1}\n") << "stored as the text received";
    const auto requests = Lines(Run({"requests", "--last", "1"}).out);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/amazon_rtn/tarvo_analytics.php?op=log");
}

TEST_F(OperatorCommands, EveryCommandFindsTheSameDefaultDataDirectory) {
    const auto home = directory.path() / "home";
    struct Case {
        std::optional<std::string> xdg;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {(directory.path() / "xdg").string(), directory.path() / "xdg" / "tarvo-backend"},
        {"relative/xdg", home / ".local" / "share" / "tarvo-backend"},
        {std::nullopt, home / ".local" / "share" / "tarvo-backend"},
    };
    for (const auto& testCase : cases) {
        ChildOptions options;
        options.environment = {{"XDG_DATA_HOME", testCase.xdg}, {"HOME", home.string()}};
        ASSERT_EQ(RunBare({"token", "create"}, options).status, 0);
        EXPECT_TRUE(std::filesystem::exists(testCase.expected / "backend.sqlite3")) << testCase.expected;
        EXPECT_EQ(Lines(RunBare({"token", "list"}, options).out).size(), 1u) << testCase.expected;
        std::filesystem::remove_all(testCase.expected);
    }
}

}  // namespace
