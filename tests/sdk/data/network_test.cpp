/*
 * Runs the static request helpers of Network against loopback servers whose answers each test
 * scripts. The fixture builds a directory, certificates inside it, an application and a server
 * that presents the localhost certificate, and then its constructor body hands the test authority
 * to the engine's web requests. A test starts one or more requests, steps the application until
 * they are done, and checks the parsed result, the error text or what the server recorded. The
 * waiting step is needed because a started request reports its end only while the application is
 * being stepped.
 */
#include "sdk/data/network.hpp"

#include <gtest/gtest.h>

#include "tests/engine/net/net_test_support.hpp"

namespace {

using engine::testing::LoopbackServer;
using engine::testing::ReceivedRequest;
using engine::testing::ScriptedAnswer;
using Tarvo::Core::DataManagement::Network;

// The defaults are chosen to be told apart from anything a body sends. After {"scores": [3, 4]}
// the name is still "guest", and an explicit null turns clan from "none" into nullopt.
struct Player {
    std::string userName = "guest";
    int level = 1;
    std::optional<std::string> clan = "none";
    std::vector<int> scores;
    TARVO_JSON_MEMBERS(Player, userName, level, clan, scores)
};

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest() { engine::WebRequests::SetExtraCertificateAuthorities(certificates.authority); }
    // Members are built in declaration order and destroyed in reverse, so the directory must stand
    // above the certificates, which read its path, and the certificates above the server.
    engine::testing::TempDirectory directory;
    engine::testing::TestCertificates certificates{directory.path()};
    engine::testing::TestApp app;
    LoopbackServer server{certificates.localhost};

    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper: a request
    // that does not end in time is recorded as a fatal failure here, but the calling test goes on.
    template <class T>
    void Finish(const engine::AsyncResult<T>& task) {
        ASSERT_TRUE(nettest::StepUntil(app, [&] { return task.IsDone(); }));
    }
};

TEST_F(NetworkTest, GetAsyncSendsTheBearerHeaderOnlyForAToken) {
    const auto anonymous = Network::GETAsync<Player>(server.Url("/anonymous"));
    const auto signedIn = Network::GETAsync<Player>(server.Url("/signed"), "abc.123");
    Finish(anonymous);
    Finish(signedIn);
    // Both requests are under way before either is awaited, so the checks go by target and not by
    // the order of arrival.
    for (const auto& request : server.Requests()) {
        if (request.target == "/anonymous")
            EXPECT_EQ(request.Header("Authorization"), std::nullopt);
        else
            EXPECT_EQ(request.Header("Authorization"), "Bearer abc.123");
    }
}

TEST_F(NetworkTest, GetAsyncReadsRecordsLeniently) {
    server.Answer([](const ReceivedRequest& request) {
        // Two keys differ in case from their members, "extra" has no member at all, and clan is an
        // explicit null. The last return below serves the remaining target, /mistyped.
        if (request.target == "/player")
            return ScriptedAnswer{200, {}, R"({"USERNAME": "mira", "Level": 12, "extra": {"x": 1}, "clan": null})"};
        if (request.target == "/partial") return ScriptedAnswer{200, {}, R"({"scores": [3, 4]})"};
        if (request.target == "/null") return ScriptedAnswer{200, {}, "null"};
        if (request.target == "/array") return ScriptedAnswer{200, {}, "[1, 2]"};
        return ScriptedAnswer{200, {}, R"({"level": "twelve"})"};
    });
    const auto player = Network::GETAsync<Player>(server.Url("/player"));
    const auto partial = Network::GETAsync<Player>(server.Url("/partial"));
    const auto none = Network::GETAsync<Player>(server.Url("/null"));
    const auto array = Network::GETAsync<Player>(server.Url("/array"));
    const auto mistyped = Network::GETAsync<Player>(server.Url("/mistyped"));
    for (const auto* task : {&player, &partial, &none, &array, &mistyped}) Finish(*task);

    // The value is itself optional, so success alone does not prove there is a record; the lines
    // below dereference it.
    ASSERT_TRUE(player.Succeeded() && player.Value());
    EXPECT_EQ(player.Value()->userName, "mira");
    EXPECT_EQ(player.Value()->level, 12);
    EXPECT_EQ(player.Value()->clan, std::nullopt);
    ASSERT_TRUE(partial.Succeeded() && partial.Value());
    EXPECT_EQ(partial.Value()->userName, "guest");
    EXPECT_EQ(partial.Value()->scores, (std::vector<int>{3, 4}));
    // A body of null is a success without a record, whereas an array or a field of the wrong type
    // fails the task.
    ASSERT_TRUE(none.Succeeded());
    EXPECT_EQ(none.Value(), std::nullopt);
    EXPECT_TRUE(array.Failed());
    EXPECT_TRUE(mistyped.Failed());
    EXPECT_NE(mistyped.Error().find("does not fit"), std::string::npos);
}

TEST_F(NetworkTest, GetAsyncFailsOnUnauthorizedWithoutParsing) {
    // A body that would parse as a record: the task must still fail with the status.
    server.Answer(ScriptedAnswer{401, {}, R"({"userName": "intruder"})"});
    const auto task = Network::GETAsync<Player>(server.Url(), "expired-token");
    Finish(task);
    ASSERT_TRUE(task.Failed());
    EXPECT_EQ(task.Error(), "HTTP error 401");
}

TEST_F(NetworkTest, PostSendsRepeatedFieldsInOrder) {
    Network::Form form;
    // "b" goes in before "a" so that a form which sorted its values or kept one per name would
    // give a different body.
    form.AddField("tag", "b");
    form.AddField("tag", "a");
    form.AddField("count", 2);
    const auto post = Network::POST(server.Url("/post"), form);
    ASSERT_TRUE(nettest::Finish(app, post));
    EXPECT_EQ(post.error(), std::nullopt);
    EXPECT_EQ(server.Requests().at(0).body, "tag=b&tag=a&count=2");
}

TEST_F(NetworkTest, GetWithTheCertificateHandlerAcceptsOnlyWhatTheStandardCheckAccepts) {
    struct Case {
        const engine::testing::CertificateFiles* certificate;
        bool accepted;
    };
    for (const auto& [certificate, accepted] : {Case{&certificates.localhost, true}, Case{&certificates.expired, false},
                                                Case{&certificates.otherHost, false}}) {
        // The fixture's server can present only the localhost certificate, so every case starts a
        // host with its own.
        LoopbackServer host(*certificate);
        host.Answer(ScriptedAnswer{200, {}, "ok"});
        const auto request = Network::GET(host.Url());
        ASSERT_TRUE(nettest::Finish(app, request));
        EXPECT_EQ(!request.error(), accepted) << request.error().value_or("");
    }
}

}  // namespace
