// A running instance answers the configuration from memory, so what it holds must follow every
// change that any process commits: the storage's watch on SQLite and on PostgreSQL, a real
// instance beside a real `config set`, and the signal's connection dropped under it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/config_watch.hpp"
#include "tests/backend/raw_client.hpp"
#include "tests/backend/service_process.hpp"
#include "tests/backend/storage/storage_targets.hpp"

namespace {

using backend::ConfigKind;
using backend::StoredConfig;
using backend_test::HttpPostForm;
using backend_test::RawClient;
using namespace std::chrono_literals;

const backend::AppKey kApp{"com.a", "Google_PlayStore"};

// What a watch reported, latest last.
class SeenConfigs {
public:
    backend::ConfigsSeen Callback() {
        return [this](const std::optional<std::vector<StoredConfig>>& configs) {
            {
                std::lock_guard lock(lock_);
                reports_.push_back(configs);
            }
            changed_.notify_all();
        };
    }

    // Waits until the latest report satisfies `holds`.
    template <class Holds>
    bool WaitUntil(Holds holds, std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, limit, [&] { return !reports_.empty() && holds(reports_.back()); });
    }
    // The advertising document of kApp in the latest report, "" when it holds none.
    std::string Latest() {
        std::lock_guard lock(lock_);
        return reports_.empty() ? "" : AdsOf(reports_.back());
    }
    bool EverLost() {
        std::lock_guard lock(lock_);
        return Lost();
    }
    // Waits until some report said it could not tell, however soon another followed.
    bool WaitUntilLost(std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, limit, [&] { return Lost(); });
    }

    static std::string AdsOf(const std::optional<std::vector<StoredConfig>>& report) {
        if (report)
            for (const auto& config : *report)
                if (config.app.package == kApp.package && config.app.platform == kApp.platform &&
                    config.kind == ConfigKind::Advertising)
                    return config.document;
        return "";
    }

private:
    bool Lost() const {
        return std::any_of(reports_.begin(), reports_.end(), [](const auto& report) { return !report; });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::optional<std::vector<StoredConfig>>> reports_;
};

auto Holding(const std::string& document) {
    return [document](const auto& report) { return SeenConfigs::AdsOf(report) == document; };
}

template <class Target>
class ConfigWatchOn : public backend_test::OnEachStorage<Target> {};
TYPED_TEST_SUITE(ConfigWatchOn, backend_test::StorageTargets, backend_test::StorageName);

TYPED_TEST(ConfigWatchOn, ItHoldsEveryDocumentAndFollowsEveryInstancesChanges) {
    const auto watched = this->target->Open();
    const auto other = this->target->Open();
    other->SetConfig(kApp, ConfigKind::Advertising, R"({"version":"1"})");
    other->SetConfig({"com.b", "Apple_AppStore"}, ConfigKind::Editor, "{}");

    SeenConfigs seen;
    const auto watch = watched->WatchConfigs(seen.Callback());
    ASSERT_TRUE(seen.WaitUntil([](const auto& report) { return report && report->size() == 2; }));
    EXPECT_EQ(seen.Latest(), R"({"version":"1"})");

    // Another instance's writes, replaced and merged, arrive soon after they commit.
    for (const std::string version : {"2", "3"}) {
        const std::string document = R"({"version":")" + version + "\"}";
        const auto committed = std::chrono::steady_clock::now();
        if (version == "2")
            other->SetConfig(kApp, ConfigKind::Advertising, document);
        else
            other->UpdateConfig(kApp, ConfigKind::Advertising, [&](const auto&) { return document; });
        ASSERT_TRUE(seen.WaitUntil(Holding(document))) << "still " << seen.Latest();
        const auto lag = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - committed);
        ::testing::Test::RecordProperty("lag_us_" + version, static_cast<int>(lag.count()));
    }
    // This instance's own write is held by the time the write returns.
    watched->SetConfig(kApp, ConfigKind::Advertising, R"({"version":"4"})");
    EXPECT_EQ(seen.Latest(), R"({"version":"4"})");
    EXPECT_FALSE(seen.EverLost());
}

TYPED_TEST(ConfigWatchOn, ItSaysItCannotTellOnceTheDatabaseIsGone) {
    const auto storage = this->target->Open();
    SeenConfigs seen;
    const auto watch = storage->WatchConfigs(seen.Callback());
    ASSERT_TRUE(seen.WaitUntil([](const auto& report) { return report.has_value(); }));
    this->target->RemoveDatabase();
    EXPECT_TRUE(seen.WaitUntil([](const auto& report) { return !report; })) << "a copy nobody can update";
}

std::optional<std::string> Ask(std::uint16_t port, const std::string& request) {
    RawClient client(port);
    if (!client.connected() || !client.Send(request)) return std::nullopt;
    return client.ReadAnswer(10s);
}

// A `tarvo-backend serve` on the target's storage and `config set` run beside it.
template <class Target>
class InstanceBesideConfigSet {
public:
    explicit InstanceBesideConfigSet(Target& target)
        : options_(target.CommandOptions()),
          service_(options_[1], ServeOptions(options_)) {}

    std::uint16_t port() const { return service_.port(); }
    std::string Log() const { return service_.Log(); }

    // Stores a waterfall naming `placementId` and waits until the instance answers it: how long that took.
    std::chrono::microseconds SetAndWait(const std::string& placementId) {
        const auto file = std::filesystem::path(options_[1]).parent_path() / ("ads-" + placementId + ".json");
        std::ofstream(file) << R"({"version":"F","default":[{"network":"chartboost","type":"interstitial",)"
                            << R"("placement":"default","placementId":")" << placementId << R"(","cacheLimit":2}]})";
        auto arguments = options_;
        for (const char* argument : {"config", "set", "--package", "com.a", "--platform", "Google_PlayStore", "--kind",
                                     "ads"})
            arguments.emplace_back(argument);
        arguments.push_back(file.string());
        const auto set = engine::testing::RunChild(TARVO_BACKEND_BINARY, arguments);
        EXPECT_TRUE(set.Succeeded()) << set.Summary() << set.err;
        const auto stored = std::chrono::steady_clock::now();
        const std::string wanted = R"("placementId":")" + placementId + '"';
        std::string last;
        while (std::chrono::steady_clock::now() - stored < 20s) {
            last = Ask(port(), HttpPostForm("/config/ads", "package_name=com.a&platform=Google_PlayStore"))
                       .value_or("no answer");
            if (RawClient::Status(last) == 200 && last.find(wanted) != std::string::npos)
                return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - stored);
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "the instance still answers " << last << "\n" << Log();
        return std::chrono::microseconds::max();
    }

private:
    static std::vector<std::string> ServeOptions(const std::vector<std::string>& options) {
        std::vector<std::string> serve(options.begin() + 2, options.end());
        for (const char* option : {"--threads", "1", "--storage-connections", "2"}) serve.emplace_back(option);
        return serve;
    }

    std::vector<std::string> options_;  // --data-dir DIR, then the storage's own
    backend_test::ServiceProcess service_;
};

TYPED_TEST(ConfigWatchOn, ARunningInstanceAnswersWhatConfigSetStoresInAnotherProcess) {
    InstanceBesideConfigSet instance(*this->target);
    ASSERT_NE(instance.port(), 0) << instance.Log();
    for (const std::string placement : {"F1", "F2", "F3"}) {
        const auto lag = instance.SetAndWait(placement);
        ::testing::Test::RecordProperty("lag_us_" + placement, static_cast<int>(std::min<std::int64_t>(lag.count(), 1 << 30)));
    }
}

class PostgresConfigWatch : public backend_test::OnEachStorage<backend_test::PostgresTarget> {
protected:
    // Ends the watches' listening connections as a server restart or a network would: how many.
    std::int64_t DropListeners() {
        backend::PostgresConnection admin(target->url());
        auto terminate = admin.Query(
            "SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity "
            "WHERE datname = current_database() AND application_name = 'tarvo-backend config watch'");
        terminate.Step();
        return terminate.Int(0);
    }
};

TEST_F(PostgresConfigWatch, ADroppedListeningConnectionIsReportedThenMadeAgainWithEverythingSinceRead) {
    const auto watched = target->Open();
    const auto other = target->Open();
    SeenConfigs seen;
    const auto watch = watched->WatchConfigs(seen.Callback());
    ASSERT_TRUE(seen.WaitUntil([](const auto& report) { return report.has_value(); }));
    ASSERT_EQ(DropListeners(), 1);
    ASSERT_TRUE(seen.WaitUntilLost()) << "the copy must not be trusted";
    other->SetConfig(kApp, ConfigKind::Advertising, R"({"version":"while lost"})");
    EXPECT_TRUE(seen.WaitUntil(Holding(R"({"version":"while lost"})")));
    // Listening again: a later change arrives by its notice.
    other->SetConfig(kApp, ConfigKind::Advertising, R"({"version":"after"})");
    EXPECT_TRUE(seen.WaitUntil(Holding(R"({"version":"after"})")));
}

TEST_F(PostgresConfigWatch, AnInstanceWhoseListeningConnectionDropsGoesOnAnsweringEveryChange) {
    InstanceBesideConfigSet instance(*target);
    ASSERT_NE(instance.port(), 0) << instance.Log();
    instance.SetAndWait("F1");
    ASSERT_EQ(DropListeners(), 1);
    instance.SetAndWait("F2");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (instance.Log().find("change signal back") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const auto log = instance.Log();
    EXPECT_NE(log.find("configuration: answering from the storage until its change signal is back"), std::string::npos)
        << log;
    EXPECT_NE(log.find("configuration: change signal back; answering from memory again"), std::string::npos) << log;
    instance.SetAndWait("F3");
}

}  // namespace
