// Several instances on one PostgreSQL database: started together on an empty one they all
// serve, each answers with what `config set` stored a moment ago, a connection the server
// dropped is made again, and a database that cannot be reached is named without its password.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/backend/raw_client.hpp"
#include "tests/backend/service_process.hpp"
#include "tests/backend/storage/storage_targets.hpp"

namespace {

using backend_test::HttpGet;
using backend_test::HttpPostForm;
using backend_test::PostgresTarget;
using backend_test::RawClient;
using namespace std::chrono_literals;

class SharedPostgresDatabase : public backend_test::OnEachStorage<PostgresTarget> {};

std::optional<std::string> Ask(std::uint16_t port, const std::string& request) {
    RawClient client(port);
    if (!client.connected() || !client.Send(request)) return std::nullopt;
    return client.ReadAnswer(10s);
}

TEST_F(SharedPostgresDatabase, ALostConnectionIsMadeAgainWithItsStatements) {
    const auto storage = target->Open(backend::OpenMode::CreateIfMissing, 1);
    storage->SetConfig({"com.a", "Google_PlayStore"}, backend::ConfigKind::Advertising, "{}");
    ASSERT_TRUE(storage->Config({"com.a", "Google_PlayStore"}, backend::ConfigKind::Advertising));

    // What a restart of the server does to the connections it had.
    backend::PostgresConnection admin(target->url());
    auto terminate = admin.Query(
        "SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    ASSERT_TRUE(terminate.Step());
    ASSERT_EQ(terminate.Int(0), 1);

    EXPECT_NO_THROW(storage->Check());
    EXPECT_EQ(storage->Config({"com.a", "Google_PlayStore"}, backend::ConfigKind::Advertising), "{}");
}

TEST_F(SharedPostgresDatabase, InstancesStartedTogetherOnAnEmptyDatabaseServeWhatConfigSetStoresAtOnce) {
    engine::testing::TempDirectory directory;
    std::optional<backend_test::ServiceProcess> first, second;
    const std::vector<std::string> options = {"--storage", target->url(), "--threads", "1", "--storage-connections",
                                              "2"};
    std::thread starting([&] { first.emplace(directory.path() / "first", options); });
    second.emplace(directory.path() / "second", options);
    starting.join();
    ASSERT_NE(first->port(), 0) << first->Log();
    ASSERT_NE(second->port(), 0) << second->Log();
    for (const auto port : {first->port(), second->port()})
        EXPECT_EQ(RawClient::Status(Ask(port, HttpGet("/ready"))), 200);

    const auto waterfall = [&](const std::string& placementId) {
        const auto file = directory.path() / ("ads-" + placementId + ".json");
        std::ofstream(file) << R"({"version":"F","default":[{"network":"chartboost","type":"interstitial",)"
                            << R"("placement":"default","placementId":")" << placementId << R"(","cacheLimit":2}]})";
        std::vector<std::string> arguments = {"--storage",  target->url(), "config",           "set", "--package",
                                              "com.a",      "--platform",  "Google_PlayStore", "--kind",
                                              "ads",        file.string()};
        const auto set = engine::testing::RunChild(TARVO_BACKEND_BINARY, arguments);
        ASSERT_TRUE(set.Succeeded()) << set.Summary() << set.err;
        // Each instance hears of the change within milliseconds of its commit.
        for (const auto port : {first->port(), second->port()}) {
            std::optional<std::string> answer;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            do {
                answer = Ask(port, HttpPostForm("/config/ads", "package_name=com.a&platform=Google_PlayStore"));
            } while (answer.value_or("").find(R"("placementId":")" + placementId + '"') == std::string::npos &&
                     std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(RawClient::Status(answer), 200);
            EXPECT_NE(answer.value_or("").find(R"("placementId":")" + placementId + '"'), std::string::npos)
                << answer.value_or("no answer");
        }
    };
    waterfall("F1");
    waterfall("F2");

    target->RemoveDatabase();
    for (const auto port : {first->port(), second->port()}) {
        const auto answer = Ask(port, HttpGet("/ready"));
        EXPECT_EQ(RawClient::Status(answer), 503) << answer.value_or("no answer");
    }
}

}  // namespace

TEST(PostgresStorageUrl, AServerThatCannotBeReachedIsNamedWithoutItsPassword) {
    for (const std::string url : {"postgresql://tarvo:s3cret@127.0.0.1:1/tarvo",
                                  "postgres://127.0.0.1:1/tarvo?user=tarvo&password=s3cret",
                                  "postgresql:///tarvo?host=/nonexistent&password=s3cret"}) {
        try {
            backend::OpenPostgresStorage(url);
            ADD_FAILURE() << "opened " << url;
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
            EXPECT_NE(message.find("***"), std::string::npos) << message;
        }
    }
    EXPECT_THROW(backend::OpenPostgresStorage("mysql://127.0.0.1/tarvo"), std::runtime_error);
}
