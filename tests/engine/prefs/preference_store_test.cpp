#include "engine/prefs/preference_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

namespace {

using engine::Debug;
using engine::LogLevel;
using engine::PlayerPrefs;
using engine::PreferenceStore;
using engine::PreferenceValue;
using prefs_test::TempDir;

int ErrorCount() {
    int errors = 0;
    for (const auto& line : Debug::Captured()) errors += line.level != LogLevel::Info;
    return errors;
}

// Keys present in the database file right now, read through a connection of our own.
std::vector<std::string> KeysOnDisk(const std::filesystem::path& file) {
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key FROM preferences ORDER BY key", -1, &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return keys;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Logs are captured (and kept off standard error) for the whole test.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::StartCapture();
        Debug::SetEcho(false);
    }
    void TearDown() override {
        Debug::SetEcho(true);
        Debug::StopCapture();
    }
    std::filesystem::path File() const { return dir_ / "prefs.db"; }

    TempDir dir_;
};

const float kFloats[] = {0.0f,
                         -0.0f,
                         0.1f,
                         -1.5f,
                         1.0f / 3.0f,
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::epsilon(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         16777217.0f,
                         123456.789f};

const std::string kStrings[] = {"",
                                "plain",
                                "with 'quotes' and \"double\"; DROP TABLE preferences; --",
                                "unicode: é ü 日本語 🥊",
                                std::string("embedded\0nul", 12),
                                std::string(100000, 'x')};

void WriteTypedValues(PreferenceStore& store) {
    store.SetInt("int.zero", 0);
    store.SetInt("int.min", std::numeric_limits<std::int32_t>::min());
    store.SetInt("int.max", std::numeric_limits<std::int32_t>::max());
    store.SetInt("int.negative", -42);
    for (std::size_t i = 0; i < std::size(kFloats); ++i) store.SetFloat("float." + std::to_string(i), kFloats[i]);
    store.SetFloat("float.nan", std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < std::size(kStrings); ++i) store.SetString("string." + std::to_string(i), kStrings[i]);
    store.SetInt("", 7);                          // an empty key is a key
    store.SetInt(std::string("key\0nul", 7), 8);  // keys are bound with their length
    store.SetString("'; DELETE FROM preferences; --", "v");
}

void ExpectTypedValues(const PreferenceStore& store) {
    EXPECT_EQ(store.GetInt("int.zero", 5), 0);
    EXPECT_EQ(store.GetInt("int.min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store.GetInt("int.max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store.GetInt("int.negative"), -42);
    for (std::size_t i = 0; i < std::size(kFloats); ++i) {
        // Bit for bit: the sign of zero, denormals and infinities included.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store.GetFloat("float." + std::to_string(i), 99.0f)),
                  std::bit_cast<std::uint32_t>(kFloats[i]))
            << "float " << i << " = " << kFloats[i];
    }
    EXPECT_TRUE(std::isnan(store.GetFloat("float.nan")));
    for (std::size_t i = 0; i < std::size(kStrings); ++i)
        EXPECT_EQ(store.GetString("string." + std::to_string(i), "fallback"), kStrings[i]) << "string " << i;
    EXPECT_EQ(store.GetInt(""), 7);
    EXPECT_EQ(store.GetInt(std::string("key\0nul", 7)), 8);
    EXPECT_FALSE(store.HasKey("key"));
    EXPECT_EQ(store.GetString("'; DELETE FROM preferences; --"), "v");
}

TEST_F(PreferenceStoreTest, TypedReadsGiveWhatWasWrittenAtOnceAndAfterReopening) {
    {
        PreferenceStore store(File());
        WriteTypedValues(store);
        ExpectTypedValues(store);  // visible before any EndFrame
        store.EndFrame();
        ExpectTypedValues(store);
    }
    PreferenceStore reopened(File());
    ExpectTypedValues(reopened);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(PreferenceStoreTest, AbsentKeysGiveZeroEmptyOrTheGivenDefault) {
    PreferenceStore store(File());
    EXPECT_EQ(store.GetInt("TotalCoins"), 0);
    EXPECT_EQ(store.GetFloat("SetMusicVolume"), 0.0f);
    EXPECT_EQ(store.GetString("YouTubeLink"), "");
    EXPECT_EQ(store.GetInt("TotalCoins", 1000), 1000);
    EXPECT_EQ(store.GetFloat("SetMusicVolume", 1.0f), 1.0f);
    EXPECT_EQ(store.GetString("YouTubeLink", "none"), "none");
    EXPECT_FALSE(store.HasKey("TotalCoins"));
    EXPECT_TRUE(store.Entries().empty());
}

TEST_F(PreferenceStoreTest, PresenceTestTellsAStoredZeroFromAnAbsentKey) {
    {
        PreferenceStore store(File());
        store.SetInt("SetIntroCounter", 0);
        EXPECT_TRUE(store.HasKey("SetIntroCounter"));
        EXPECT_FALSE(store.HasKey("SetPlayerPref"));
        EXPECT_EQ(store.GetInt("SetIntroCounter", 9), 0);
        EXPECT_EQ(store.GetInt("SetPlayerPref", 9), 9);
    }
    PreferenceStore reopened(File());
    EXPECT_TRUE(reopened.HasKey("SetIntroCounter"));
    EXPECT_FALSE(reopened.HasKey("SetPlayerPref"));
}

TEST_F(PreferenceStoreTest, ReadingAnotherTypeGivesTheFallback) {
    PreferenceStore store(File());
    store.SetInt("i", 3);
    store.SetFloat("f", 2.5f);
    store.SetString("s", "12");
    EXPECT_EQ(store.GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(store.GetString("i", "d"), "d");
    EXPECT_EQ(store.GetInt("f", -1), -1);
    EXPECT_EQ(store.GetString("f"), "");
    EXPECT_EQ(store.GetInt("s"), 0);  // no parsing of "12"
    EXPECT_EQ(store.GetFloat("s", 4.0f), 4.0f);
    EXPECT_TRUE(store.HasKey("i"));
}

TEST_F(PreferenceStoreTest, AWriteOfAnotherTypeReplacesTheEntry) {
    {
        PreferenceStore store(File());
        store.SetInt("k", 1);
        store.EndFrame();
        store.SetString("k", "now a string");
        EXPECT_EQ(store.GetInt("k", -1), -1);
        EXPECT_EQ(store.GetString("k"), "now a string");
        store.SetFloat("k", 0.5f);
        store.SetString("k", "last");  // last write of the frame wins
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetString("k"), "last");
    EXPECT_EQ(reopened.Entries().size(), 1u);
}

TEST_F(PreferenceStoreTest, DeleteKeyRemovesTheEntryForGood) {
    {
        PreferenceStore store(File());
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        store.EndFrame();
        store.DeleteKey("a");
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(store.GetInt("a", -1), -1);
        store.SetInt("b", 20);
        store.DeleteKey("b");  // write then delete in one frame: deleted
        store.DeleteKey("c");
        store.SetInt("c", 30);  // delete then write in one frame: written
        store.DeleteKey("never-written");
        store.SetInt("d", 4);
        store.DeleteKey("d");  // never reaches the database
    }
    PreferenceStore reopened(File());
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"c", 30}};
    EXPECT_EQ(reopened.Entries(), expected);
}

TEST_F(PreferenceStoreTest, DeleteAllKeepsOnlyTheWritesMadeAfterIt) {
    {
        PreferenceStore store(File());
        store.SetInt("old1", 1);
        store.SetString("old2", "x");
        store.EndFrame();
        store.SetInt("same-frame-before", 2);
        store.DeleteAll();
        EXPECT_TRUE(store.Entries().empty());
        EXPECT_FALSE(store.HasKey("old1"));
        store.SetInt("after", 3);
        store.EndFrame();
        store.SetInt("next-frame", 4);
    }
    PreferenceStore reopened(File());
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"after", 3}, {"next-frame", 4}};
    EXPECT_EQ(reopened.Entries(), expected);
}

TEST_F(PreferenceStoreTest, DeleteAllAloneIsSaved) {
    {
        PreferenceStore store(File());
        store.SetInt("a", 1);
        store.Save();
        store.DeleteAll();
    }
    PreferenceStore reopened(File());
    EXPECT_TRUE(reopened.Entries().empty());
}

TEST_F(PreferenceStoreTest, EntriesAreSortedByKey) {
    PreferenceStore store(File());
    store.SetInt("b", 2);
    store.SetString("c", "3");
    store.SetFloat("a", 1.0f);
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"a", 1.0f}, {"b", 2}, {"c", "3"}};
    EXPECT_EQ(store.Entries(), expected);
}

TEST_F(PreferenceStoreTest, EverythingPersistsWithoutAnExplicitSave) {
    std::vector<std::pair<std::string, PreferenceValue>> written;
    {
        PreferenceStore store(File());
        for (int frame = 0; frame < 50; ++frame) {
            for (int k = 0; k < 10; ++k) store.SetInt("key" + std::to_string(frame * 10 + k), frame * k);
            store.SetString("frame", std::to_string(frame));
            store.EndFrame();
        }
        store.SetFloat("unended", 0.25f);  // the destructor ends the last batch
        written = store.Entries();
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.Entries(), written);
    EXPECT_EQ(written.size(), 502u);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(PreferenceStoreTest, EachFrameIsOneBatchCommittedOffTheFrameThread) {
    struct Commit {
        std::uint64_t batch;
        std::thread::id thread;
        std::vector<std::string> keysOnDisk;
    };
    std::mutex mutex;
    std::vector<Commit> commits;
    PreferenceStore store(File());
    store.SetCommitObserver([&](std::uint64_t batch) {
        // Runs right after the batch's COMMIT and before the next batch starts.
        auto keys = KeysOnDisk(File());
        std::lock_guard lock(mutex);
        commits.push_back({batch, std::this_thread::get_id(), std::move(keys)});
    });
    store.SetInt("a", 1);
    store.SetInt("b", 1);
    store.SetInt("a", 2);
    store.EndFrame();  // batch 1: a, b
    store.EndFrame();  // nothing written: no batch
    store.EndFrame();
    store.SetString("c", "x");
    store.DeleteKey("b");
    store.EndFrame();  // batch 2: c, -b
    store.DeleteKey("absent");
    store.EndFrame();  // deleting an absent key writes nothing
    store.SetInt("d", 1);
    store.Save();  // batch 3: d
    store.Save();  // nothing new: no batch

    std::lock_guard lock(mutex);
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(commits[0].batch, 1u);
    EXPECT_EQ(commits[1].batch, 2u);
    EXPECT_EQ(commits[2].batch, 3u);
    EXPECT_EQ(commits[0].keysOnDisk, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(commits[1].keysOnDisk, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(commits[2].keysOnDisk, (std::vector<std::string>{"a", "c", "d"}));
    for (const auto& commit : commits) EXPECT_NE(commit.thread, std::this_thread::get_id());
}

TEST_F(PreferenceStoreTest, SaveCommitsAndCheckpointsEverything) {
    PreferenceStore store(File());
    for (int i = 0; i < 100; ++i) {
        store.SetInt("k" + std::to_string(i), i);
        store.EndFrame();
    }
    store.SetInt("last", 1);  // not ended: Save ends it
    store.Save();
    EXPECT_EQ(KeysOnDisk(File()).size(), 101u);
    // TRUNCATE checkpoint: the WAL is empty, the database file holds everything.
    const auto wal = std::filesystem::path(File().string() + "-wal");
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
    store.SetInt("after-save", 1);
    store.Save();
    EXPECT_EQ(KeysOnDisk(File()).size(), 102u);
}

TEST_F(PreferenceStoreTest, AThrowingObserverDoesNotStopTheWriter) {
    {
        PreferenceStore store(File());
        store.SetCommitObserver([](std::uint64_t) { throw std::runtime_error("observer failure"); });
        store.SetInt("a", 1);
        store.Save();
        store.SetCommitObserver(nullptr);
        store.SetInt("b", 2);
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetInt("b"), 2);
    EXPECT_TRUE(Debug::CapturedContains("observer failure"));
}

TEST_F(PreferenceStoreTest, CreatesMissingParentDirectories) {
    const auto file = dir_ / "a" / "b" / "c" / "prefs.db";
    {
        PreferenceStore store(file);
        store.SetInt("x", 1);
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("x"), 1);
    EXPECT_EQ(ErrorCount(), 0);
}

// A store that could not load its file: empty, an error naming the file, and fully working
// in memory (writes, reads, frames, saves) without touching the file.
void ExpectMemoryOnlyStore(const std::filesystem::path& file) {
    Debug::StartCapture();  // forget what came before
    PreferenceStore store(file);
    EXPECT_GE(ErrorCount(), 1);
    EXPECT_TRUE(Debug::CapturedContains(file.string())) << "the error does not name the file";
    for (const auto& line : Debug::Captured()) std::cout << "  logged: " << line.text << "\n";
    EXPECT_TRUE(store.Entries().empty());
    int commits = 0;
    store.SetCommitObserver([&](std::uint64_t) { ++commits; });
    store.SetInt("a", 1);
    store.SetString("b", "two");
    store.EndFrame();
    store.DeleteKey("b");
    store.Save();
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_EQ(commits, 0);  // nothing is durable, so nothing is reported
}

TEST_F(PreferenceStoreTest, ADamagedFileStartsEmptyInMemoryAndIsLeftAlone) {
    std::string garbage;
    for (int i = 0; i < 1000; ++i) garbage += "this is not a database " + std::to_string(i) + "\n";
    WriteFile(File(), garbage);
    {
        PreferenceStore store(File());
        EXPECT_TRUE(store.Entries().empty());
        store.SetInt("a", 1);
        EXPECT_EQ(store.GetInt("a"), 1);
    }
    ExpectMemoryOnlyStore(File());
    EXPECT_EQ(ReadFile(File()), garbage);
}

TEST_F(PreferenceStoreTest, ADatabaseWithADamagedHeaderStartsEmpty) {
    {
        PreferenceStore store(File());
        store.SetInt("a", 1);
    }
    auto bytes = ReadFile(File());
    ASSERT_GT(bytes.size(), 100u);
    bytes.replace(0, 16, "garbage-garbage!");
    WriteFile(File(), bytes);
    ExpectMemoryOnlyStore(File());
}

TEST_F(PreferenceStoreTest, ADatabaseWithADamagedPageStartsEmpty) {
    {
        PreferenceStore store(File());
        for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
    }
    auto bytes = ReadFile(File());
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // Page 2 onwards holds the table's b-tree: scribble over one page's header and cells.
    for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    WriteFile(File(), bytes);
    ExpectMemoryOnlyStore(File());
}

TEST_F(PreferenceStoreTest, AFileThatIsADirectoryStartsEmpty) {
    std::filesystem::create_directories(File());
    ExpectMemoryOnlyStore(File());
}

TEST_F(PreferenceStoreTest, AParentThatIsAFileStartsEmpty) {
    WriteFile(dir_ / "blocker", "x");
    ExpectMemoryOnlyStore(dir_ / "blocker" / "prefs.db");
}

TEST_F(PreferenceStoreTest, ATableOfAnotherShapeStartsEmpty) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE preferences (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ExpectMemoryOnlyStore(File());
}

TEST_F(PreferenceStoreTest, UnreadableRowsAreSkippedWithAnError) {
    {
        PreferenceStore store(File());
        store.SetInt("good", 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO preferences VALUES ('big', 'int', 5000000000);"
                           "INSERT INTO preferences VALUES ('odd', 'blob', x'00');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    PreferenceStore store(File());
    EXPECT_EQ(store.GetInt("good"), 1);
    EXPECT_FALSE(store.HasKey("big"));
    EXPECT_FALSE(store.HasKey("odd"));
    EXPECT_TRUE(Debug::CapturedContains("\"big\""));
}

// ---- PlayerPrefs --------------------------------------------------------------------------

TEST_F(PreferenceStoreTest, PlayerPrefsWithoutAStoreReadsFallbacksAndDropsWritesWithOneError) {
    PlayerPrefs::Attach(nullptr);
    EXPECT_EQ(PlayerPrefs::Store(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5);
    EXPECT_EQ(PlayerPrefs::GetFloat("a", 1.5f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("a", "d"), "d");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(ErrorCount(), 0);  // reads are not errors
    PlayerPrefs::SetInt("TotalCoins", 1);
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_TRUE(Debug::CapturedContains("TotalCoins"));
    PlayerPrefs::SetFloat("b", 1.0f);
    PlayerPrefs::SetString("c", "x");
    PlayerPrefs::DeleteKey("a");
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("TotalCoins"));
}

TEST_F(PreferenceStoreTest, PlayerPrefsForwardsToTheAttachedStore) {
    {
        PreferenceStore store(File());
        PlayerPrefs::Attach(&store);
        EXPECT_EQ(PlayerPrefs::Store(), &store);
        PlayerPrefs::SetInt("TotalCoins", 1000);
        PlayerPrefs::SetFloat("SetMusicVolume", 1.0f);
        PlayerPrefs::SetString("YouTubeLink", "https://example.com/channel");
        PlayerPrefs::SetInt("gone", 1);
        PlayerPrefs::DeleteKey("gone");
        EXPECT_EQ(store.GetInt("TotalCoins"), 1000);
        EXPECT_EQ(PlayerPrefs::GetInt("TotalCoins"), 1000);
        EXPECT_EQ(PlayerPrefs::GetFloat("SetMusicVolume"), 1.0f);
        EXPECT_EQ(PlayerPrefs::GetString("YouTubeLink"), "https://example.com/channel");
        EXPECT_TRUE(PlayerPrefs::HasKey("TotalCoins"));
        EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
        PlayerPrefs::Save();
        EXPECT_EQ(KeysOnDisk(File()), (std::vector<std::string>{"SetMusicVolume", "TotalCoins", "YouTubeLink"}));
        PlayerPrefs::DeleteAll();
        EXPECT_TRUE(store.Entries().empty());
        PlayerPrefs::SetInt("CarIndex", 2);
    }
    // A destroyed store detaches itself.
    EXPECT_EQ(PlayerPrefs::Store(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("CarIndex", -1), -1);
    PreferenceStore reopened(File());
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"CarIndex", 2}};
    EXPECT_EQ(reopened.Entries(), expected);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(PreferenceStoreTest, PlayerPrefsReportsDroppedWritesAgainAfterEachDetach) {
    PlayerPrefs::Attach(nullptr);
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("a", 2);
    EXPECT_EQ(ErrorCount(), 1);
    {
        PreferenceStore store(File());
        PlayerPrefs::Attach(&store);
        PlayerPrefs::SetInt("a", 3);
        PlayerPrefs::Attach(nullptr);
    }
    PlayerPrefs::SetInt("a", 4);
    EXPECT_EQ(ErrorCount(), 2);
}

}  // namespace
