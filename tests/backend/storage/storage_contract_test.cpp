// What every storage promises the service, the same cases on SQLite and on PostgreSQL:
// instances sharing one database see each other's writes at once, store a batch once, share
// quotas, and take the schema as they find it.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "tests/backend/storage/storage_targets.hpp"

namespace {

using backend::OpenMode;
using backend::Storage;
using namespace std::chrono_literals;

template <class Target>
class StorageContract : public backend_test::OnEachStorage<Target> {};
TYPED_TEST_SUITE(StorageContract, backend_test::StorageTargets, backend_test::StorageName);

// Runs `work(i)` on `count` threads released together.
template <class Work>
void AllAtOnce(int count, Work work) {
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    for (auto& thread : threads) thread.join();
}

backend::IngestBatch Batch(const std::string& id, const std::string& session, const std::string& device, int events) {
    backend::IngestBatch batch{id, "flurry", "com.a", "Google_PlayStore", "1.0", device, session, {}};
    for (int i = 1; i <= events; ++i)
        batch.events.push_back({i, "2026-12-31T17:00:0" + std::to_string(i % 10) + ".123Z", "Level" + std::to_string(i),
                                R"({"level":")" + std::to_string(i) + R"("})", i == events ? "end" : "event"});
    return batch;
}

TYPED_TEST(StorageContract, ConfigIsReplacedMergedAndSeenAtOnceByAnotherInstance) {
    const auto one = this->target->Open();
    const auto other = this->target->Open();
    const backend::AppKey app{"com.a", "Google_PlayStore"};
    EXPECT_EQ(other->Config(app, backend::ConfigKind::Advertising), std::nullopt);

    one->SetConfig(app, backend::ConfigKind::Advertising, R"({"version":"1"})");
    EXPECT_EQ(other->Config(app, backend::ConfigKind::Advertising), R"({"version":"1"})");
    one->SetConfig(app, backend::ConfigKind::Advertising, R"({"version":"2"})");
    EXPECT_EQ(other->Config(app, backend::ConfigKind::Advertising), R"({"version":"2"})") << "no stale copy";
    EXPECT_EQ(other->Config(app, backend::ConfigKind::PreConfiguration), std::nullopt) << "kinds apart";
    EXPECT_EQ(other->Config({"com.a", "Apple_AppStore"}, backend::ConfigKind::Advertising), std::nullopt);
    one->SetConfig({"com.b", "Apple_AppStore"}, backend::ConfigKind::Editor, "{}");
    const auto apps = other->ConfiguredApps();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].package, "com.a");
    EXPECT_EQ(apps[1].platform, "Apple_AppStore");

    // Merges from two instances at once each see the other's: none is lost.
    AllAtOnce(8, [&](int i) {
        auto& storage = i % 2 ? *one : *other;
        storage.UpdateConfig(app, backend::ConfigKind::PreConfiguration, [&](const std::optional<std::string>& stored) {
            return stored.value_or("") + std::to_string(i);
        });
    });
    auto merged = one->Config(app, backend::ConfigKind::PreConfiguration).value_or("");
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, "01234567");

    EXPECT_THROW(one->UpdateConfig(app, backend::ConfigKind::Advertising,
                                   [](const std::optional<std::string>&) -> std::string {
                                       throw std::runtime_error("refused");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(other->Config(app, backend::ConfigKind::Advertising), R"({"version":"2"})") << "a refused change";
}

TYPED_TEST(StorageContract, TokensServeTheirApplicationUntilRevoked) {
    const auto storage = this->target->Open();
    const auto every = storage->AddToken("digest-every", "");
    const auto onlyA = storage->AddToken("digest-a", "com.a");
    EXPECT_NE(every, onlyA);
    EXPECT_TRUE(storage->TokenAllows("digest-every", "com.b"));
    EXPECT_TRUE(storage->TokenAllows("digest-a", "com.a"));
    EXPECT_FALSE(storage->TokenAllows("digest-a", "com.b"));
    EXPECT_FALSE(storage->TokenAllows("digest-unknown", "com.a"));

    const auto tokens = storage->Tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].id, every);
    EXPECT_EQ(tokens[1].package, "com.a");
    EXPECT_FALSE(tokens[1].lastUsed.empty()) << "marked as used";
    EXPECT_THROW(storage->AddToken("digest-a", ""), std::runtime_error) << "a digest is kept once";

    const auto console = storage->AddConsoleToken("digest-console");
    EXPECT_FALSE(storage->TokenAllows("digest-console", "com.a")) << "the console's opens nothing else";
    EXPECT_EQ(storage->ConsoleToken("digest-console"), console);
    EXPECT_EQ(storage->ConsoleToken("digest-every"), std::nullopt);
    EXPECT_TRUE(storage->Tokens().back().console);
    EXPECT_TRUE(storage->RevokeToken(console));

    EXPECT_TRUE(storage->RevokeToken(onlyA));
    EXPECT_FALSE(storage->RevokeToken(onlyA));
    EXPECT_FALSE(this->target->Open()->TokenAllows("digest-a", "com.a")) << "withdrawn for every instance";
}

TYPED_TEST(StorageContract, SessionsKeepWhatTheClientSentByteForByteAndTheirEventsInOrder) {
    const auto one = this->target->Open();
    const auto other = this->target->Open();
    // A form's fields may hold any byte: not UTF-8, or NUL.
    const std::string device("Pix\xff\xfe" "el\0x", 9);
    one->OpenSession("s1", {"com.a", "1", "Android", device, "1.0", "digest"});
    one->OpenSession(std::string("s\0\xc3", 3), {"", "", "", "", "", "digest"});
    one->OpenSession("s3", {"com.b", "2", "Apple", "Phone", "2.0", "other"});
    EXPECT_THROW(one->OpenSession("s1", {}), std::runtime_error) << "a session is opened once";

    const auto found = other->FindSession("s1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->device, device);
    EXPECT_EQ(found->deviceDigest, "digest");
    EXPECT_TRUE(other->HasSession(std::string("s\0\xc3", 3)));
    EXPECT_FALSE(other->HasSession("s"));
    EXPECT_FALSE(other->HasSession("\xff"));

    one->AddEvents("s1", R"({"e":1})");
    other->AddEvents("s1", R"({"e":2})");
    one->AddEvents("s3", R"({"e":3})");
    EXPECT_EQ(other->Events("s1"), (std::vector<std::string>{R"({"e":1})", R"({"e":2})"}));
    EXPECT_TRUE(other->Events("unknown").empty());

    const auto last = other->LastSessions(2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].id, std::string("s\0\xc3", 3)) << "oldest first";
    EXPECT_EQ(last[0].events, 0);
    EXPECT_TRUE(last[0].lastEvent.empty());
    EXPECT_EQ(last[1].id, "s3");
    EXPECT_EQ(last[1].events, 1);
    EXPECT_FALSE(last[1].lastEvent.empty());
    EXPECT_EQ(other->LastSessions(10).size(), 3u);
    EXPECT_EQ(other->LastSessions(10).front().events, 2);
}

TYPED_TEST(StorageContract, ABatchIsStoredOnceHoweverManyInstancesReceiveItAtOnce) {
    const auto one = this->target->Open();
    const auto other = this->target->Open();
    const auto batch = Batch("0123456789abcdef0123456789abcdef", "client-session", "device-1", 5);
    std::atomic<int> stored{0};
    AllAtOnce(8, [&](int i) {
        if ((i % 2 ? *one : *other).StoreBatch(batch)) ++stored;
    });
    EXPECT_EQ(stored, 1);
    EXPECT_FALSE(one->StoreBatch(batch)) << "a resend";
    EXPECT_TRUE(other->StoreBatch(Batch("ffffffffffffffffffffffffffffffff", "another", "device-2", 2)));

    const auto events = one->SessionAnalyticsEvents("client-session");
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "Level" + std::to_string(i + 1)) << "stored once, in order";
        EXPECT_EQ(events[i].provider, "flurry");
        EXPECT_EQ(events[i].session, "client-session");
    }
    EXPECT_EQ(events[0].params, R"({"level":"1"})");
    EXPECT_EQ(events[0].time, "2026-12-31T17:00:01.123Z");

    const auto latest = other->LastAnalyticsEvents(3);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].time, "2026-12-31T17:00:03.123Z") << "the last three by time, oldest first";
    EXPECT_EQ(latest[2].time, "2026-12-31T17:00:05.123Z");

    const auto summary = other->AnalyticsSummary();
    ASSERT_EQ(summary.size(), 4u) << "the ends of timed events are not counted";
    EXPECT_EQ(summary[0].day, "2026-12-31");
    EXPECT_EQ(summary[0].name, "Level1");
    EXPECT_EQ(summary[0].flurry, 2);
    EXPECT_EQ(summary[0].engine, 0);
    EXPECT_EQ(summary[0].devices, 2);
    EXPECT_EQ(summary[1].name, "Level2");
    EXPECT_EQ(summary[1].flurry, 1) << "the second batch's Level2 is an end";
    EXPECT_EQ(summary[3].name, "Level4");
}

TYPED_TEST(StorageContract, QuotasCountAllOrNothingWithinTheirWindowAndAreSharedByInstances) {
    const auto one = this->target->Open();
    const auto other = this->target->Open();
    const backend::QuotaLimit session{3, 1000, 1h}, device{100, 1500, 24h};
    const auto now = std::chrono::system_clock::now();
    auto charge = [&](Storage& storage, std::uint64_t bytes, std::chrono::seconds later = 0s) {
        return storage.Charge({{"session:s", bytes, session}, {"device:d", bytes, device}}, now + later);
    };
    EXPECT_EQ(charge(*one, 600), std::nullopt);
    EXPECT_EQ(charge(*other, 600), std::optional<std::string>("session:s")) << "1200 bytes pass the session's 1000";
    EXPECT_EQ(charge(*other, 400), std::nullopt) << "the refused charge counted against neither";
    EXPECT_EQ(charge(*one, 1), std::optional<std::string>("session:s")) << "three documents at most";
    EXPECT_EQ(charge(*one, 501, 3600s), std::optional<std::string>("device:d")) << "a new hour, not a new day";
    EXPECT_EQ(charge(*one, 400, 3600s), std::nullopt);

    // Charges racing from two instances never pass the limit between them.
    std::atomic<int> accepted{0};
    AllAtOnce(8, [&](int i) {
        for (int n = 0; n < 10; ++n)
            if (!(i % 2 ? *one : *other).Charge({{"device:shared", 1, {25, 1000, 1h}}}, now)) ++accepted;
    });
    EXPECT_EQ(accepted, 25);
}

TYPED_TEST(StorageContract, TheChargeAndTheRowsOfABatchCommitTogetherOrNotAtAll) {
    using Kind = backend::BatchOutcome::Kind;
    const auto storage = this->target->Open();
    const auto now = std::chrono::system_clock::now();
    const backend::QuotaLimit twice{2, 1000, 1h};
    auto charged = [&](const std::string& id, const std::string& session) {
        return backend::ChargedBatch{Batch(id, session, "device-1", 2), {{"session:" + session, 10, twice}}};
    };
    const std::string a(32, 'a'), b(32, 'b'), c(32, 'c'), d(32, 'd');

    // Each batch is judged after those before it in the same transaction.
    const auto outcomes = storage->StoreBatches(
        {charged(a, "s1"), charged(b, "s1"), charged(c, "s1"), charged(a, "s2"), charged(d, "s2")}, now);
    ASSERT_EQ(outcomes.size(), 5u);
    EXPECT_EQ(outcomes[0].kind, Kind::Stored);
    EXPECT_EQ(outcomes[1].kind, Kind::Stored);
    EXPECT_EQ(outcomes[2].kind, Kind::Refused);
    EXPECT_EQ(outcomes[2].refusedKey, "session:s1");
    EXPECT_EQ(outcomes[3].kind, Kind::Duplicate) << "a resend: charged, not stored again";
    EXPECT_EQ(outcomes[4].kind, Kind::Stored);
    EXPECT_EQ(storage->Charge({{"session:s2", 10, twice}}, now), std::optional<std::string>("session:s2"))
        << "the resend counted";
    EXPECT_EQ(storage->SessionAnalyticsEvents("s2").size(), 2u);
    EXPECT_EQ(storage->SessionAnalyticsEvents("s1").size(), 4u) << "the refused batch stored nothing";

    // A batch the database refuses (its events' numbers repeat) fails the whole call: no batch
    // of it is stored, none charged.
    const std::string e(32, 'e');
    auto broken = charged(e, "s3");
    broken.batch.events[1].seq = broken.batch.events[0].seq;
    EXPECT_ANY_THROW(storage->StoreBatches({charged(c, "s3"), broken}, now));
    EXPECT_TRUE(storage->SessionAnalyticsEvents("s3").empty());
    EXPECT_EQ(storage->Charge({{"session:s3", 10, twice}, {"session:s3", 10, twice}}, now), std::nullopt)
        << "both charges of the failed call were taken back";
    EXPECT_EQ(storage->StoreBatches({charged(c, "s4")}, now).front().kind, Kind::Stored) << "and its batches are new";
    EXPECT_EQ(storage->Charge({{"session:s4", 10, twice}}, now), std::nullopt);
    EXPECT_EQ(storage->Charge({{"session:s4", 10, twice}}, now), std::optional<std::string>("session:s4"));
}

TYPED_TEST(StorageContract, TheJournalKeepsItsLastTenThousandEntriesInOrder) {
    const auto storage = this->target->Open();
    std::vector<backend::JournalEntry> entries;
    for (int i = 0; i < 10050; ++i)
        entries.push_back({"2026-01-01T00:00:00Z", "GET", "/" + std::to_string(i), 200, {}, "", ""});
    storage->AppendJournal(entries);
    storage->AppendJournal({{"2026-01-01T00:00:01Z", "POST", std::string("/\xff\0?", 4), 400,
                             {"device_id", "package_name"}, std::string("**\xe2\x82", 4), "**ab"}});
    const auto kept = storage->LastRequests(20000);
    ASSERT_EQ(kept.size(), 10000u);
    EXPECT_EQ(kept.front().target, "/51");
    EXPECT_EQ(kept[kept.size() - 2].target, "/10049");
    const auto& last = kept.back();
    EXPECT_EQ(last.target, std::string("/\xff\0?", 4)) << "as the client sent it";
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.status, 400);
    EXPECT_EQ(last.fields, (std::vector<std::string>{"device_id", "package_name"}));
    EXPECT_EQ(last.deviceId, std::string("**\xe2\x82", 4));
    EXPECT_EQ(last.userId, "**ab");
    EXPECT_EQ(storage->LastRequests(1).size(), 1u);
    EXPECT_TRUE(storage->LastRequests(0).empty());

    // Found by the start of the path and the status, newest first.
    const auto found = storage->FindRequests({"/1004", 200, 3});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].target, "/10049");
    EXPECT_EQ(found[2].target, "/10047");
    EXPECT_TRUE(storage->FindRequests({"/1004", 400, 3}).empty());
    EXPECT_EQ(storage->FindRequests({std::string("/\xff", 2), std::nullopt, 3}).size(), 1u) << "any bytes";
    EXPECT_EQ(storage->FindRequests({"", 400, 100}).size(), 1u);
    EXPECT_TRUE(storage->FindRequests({"/%", std::nullopt, 100}).empty()) << "a prefix, not a pattern";
}

TYPED_TEST(StorageContract, TheCleanUpRemovesWhatIsOlderThanTheCutoffAndNothingNewer) {
    const auto storage = this->target->Open();
    storage->OpenSession("s1", {"com.a", "1", "Android", "Pixel", "1", "digest"});
    storage->AddEvents("s1", "{}");
    storage->StoreBatch(Batch("0123456789abcdef0123456789abcdef", "client-session", "device-1", 2));
    storage->AppendJournal({{"2026-01-01T00:00:00Z", "GET", "/old", 200, {}, "", ""}});
    const auto now = std::chrono::system_clock::now();
    storage->Charge({{"session:s1", 10, {5, 100, 1h}}}, now);

    auto removed = storage->RemoveOlderThan(now - 1h, now);
    EXPECT_EQ(removed.sessions, 0);
    EXPECT_EQ(removed.events, 0);
    EXPECT_EQ(removed.batches, 0);
    EXPECT_EQ(removed.requests, 1) << "the journal entry of an old time";
    EXPECT_TRUE(storage->FindSession("s1"));

    removed = storage->RemoveOlderThan(now + 1h, now + 2h);
    EXPECT_EQ(removed.sessions, 1);
    EXPECT_EQ(removed.events, 1);
    EXPECT_EQ(removed.batches, 1);
    EXPECT_FALSE(storage->FindSession("s1"));
    EXPECT_TRUE(storage->SessionAnalyticsEvents("client-session").empty());
    EXPECT_TRUE(storage->StoreBatch(Batch("0123456789abcdef0123456789abcdef", "client-session", "device-1", 2)))
        << "a batch past the retention is a new one";
    EXPECT_EQ(storage->Charge({{"session:s1", 100, {5, 100, 1h}}}, now + 2h), std::nullopt)
        << "the quota's passed window went with it";
}

TYPED_TEST(StorageContract, ADatabaseOfANewerVersionIsRefusedUntouched) {
    this->target->Open()->SetConfig({"com.a", "Google_PlayStore"}, backend::ConfigKind::Advertising, "{}");
    this->target->SetSchemaVersion(99);
    for (const auto mode : {OpenMode::CreateIfMissing, OpenMode::ExistingOnly}) {
        try {
            this->target->Open(mode);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(this->target->SchemaVersion(), 99);
}

TYPED_TEST(StorageContract, ReadingWhereNothingWasMadeFindsNoDataAndMakesNone) {
    EXPECT_THROW(this->target->Open(OpenMode::ExistingOnly), backend::NoDataError);
    EXPECT_THROW(this->target->Open(OpenMode::ExistingOnly), backend::NoDataError) << "nothing made by the first";
    this->target->Open();
    EXPECT_TRUE(this->target->Open(OpenMode::ExistingOnly)->Tokens().empty());
}

TYPED_TEST(StorageContract, InstancesOpeningAnEmptyDatabaseTogetherAllServe) {
    std::vector<std::unique_ptr<Storage>> storages(6);
    std::atomic<int> failed{0};
    AllAtOnce(6, [&](int i) {
        try {
            storages[static_cast<std::size_t>(i)] = this->target->Open(OpenMode::CreateIfMissing, 2);
            storages[static_cast<std::size_t>(i)]->Check();
            storages[static_cast<std::size_t>(i)]->AddToken("digest-" + std::to_string(i), "");
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
            ++failed;
        }
    });
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(storages[0]->Tokens().size(), 6u);
    EXPECT_EQ(storages[0]->Connections(), 2u);
}

TYPED_TEST(StorageContract, TheCheckFailsOnceTheDatabaseIsGone) {
    const auto storage = this->target->Open();
    EXPECT_NO_THROW(storage->Check());
    this->target->RemoveDatabase();
    EXPECT_THROW(storage->Check(), std::runtime_error);
}

}  // namespace
