#include "engine/prefs/preference_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"
#include "tests/engine/prefs/fault_vfs.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

namespace {

using engine::Debug;
using engine::LogLevel;
using engine::PlayerPrefs;
using engine::PreferenceStore;
using engine::PreferenceValue;
using prefs_test::TempDir;

// Counts captured lines of a level other than Info, so a warning weighs as much as an error.
// Restarting the capture starts the count afresh, which several tests use to look at one opening
// alone.
int ErrorCount() {
    int errors = 0;
    for (const auto& line : Debug::Captured()) errors += line.level != LogLevel::Info;
    return errors;
}

// Keys present in the database file right now, read through a connection of our own.
std::vector<std::string> KeysOnDisk(const std::filesystem::path& file) {
    // Stays empty when the file cannot be opened or has no table, so callers compare with a
    // non-empty result. The connection also reads the WAL, so a key found here is committed but
    // not necessarily checkpointed.
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key FROM preferences ORDER BY key", -1, &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        // Needed before the close: sqlite3_close refuses while a statement is unfinished, and a
        // read left open could hold back the store's next checkpoint. Finalizing a null statement
        // does nothing.
        sqlite3_finalize(select);
    }
    // Runs after a failed open as well, because SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return keys;
}

// A missing file reads as an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content and creates the file if needed; the parent directory must exist.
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
    // Echo and capture are static state of Debug, so they are put back for whichever test runs
    // next.
    void TearDown() override {
        Debug::SetEcho(true);
        Debug::StopCapture();
    }
    std::filesystem::path File() const { return dir_ / "prefs.db"; }

    TempDir dir_;
};

// Edge values for the round trip. 16777217 is 2^24 + 1, which a float cannot hold, so the entry is
// really 16777216; the comparison uses the same rounded value. NaN is left out because it is
// checked with isnan, not by its bits.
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

// The explicit length 12 (8 + 1 + 3) keeps the zero byte and what follows it; without it the
// string would end after "embedded". The last entry is far larger than a database page.
const std::string kStrings[] = {"",
                                "plain",
                                "with 'quotes' and \"double\"; DROP TABLE preferences; --",
                                "unicode: é ü 日本語 🥊",
                                std::string("embedded\0nul", 12),
                                std::string(100000, 'x')};

// The index in kFloats or kStrings becomes part of the key, and ExpectTypedValues rebuilds the
// same keys, so the two functions have to change together.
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
    // The fallback differs from the stored value, so a lost entry cannot pass for a stored zero.
    // The 99.0f and "fallback" below serve the same purpose.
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
    // If the seven-byte key had been cut at its zero byte, it would have been stored as "key".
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
    // Opened after the inner scope has destroyed the first store, so these values come from the
    // file and not from the first store's memory.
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
    // Reading with a default must not create an entry.
    EXPECT_TRUE(store.Entries().empty());
}

TEST_F(PreferenceStoreTest, PresenceTestTellsAStoredZeroFromAnAbsentKey) {
    {
        PreferenceStore store(File());
        store.SetInt("SetIntroCounter", 0);
        EXPECT_TRUE(store.HasKey("SetIntroCounter"));
        EXPECT_FALSE(store.HasKey("SetPlayerPref"));
        // The fallback 9 separates the two cases: the stored key gives 0, the absent one below
        // gives 9.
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
    // A read of the wrong type looks like an absent key to the getter, but the entry is still
    // there.
    EXPECT_TRUE(store.HasKey("i"));
}

TEST_F(PreferenceStoreTest, AWriteOfAnotherTypeReplacesTheEntry) {
    {
        PreferenceStore store(File());
        store.SetInt("k", 1);
        store.EndFrame();
        store.SetString("k", "now a string");
        // The string is still pending while the int belongs to a frame already ended; the newer
        // write has to hide the older one at once.
        EXPECT_EQ(store.GetInt("k", -1), -1);
        EXPECT_EQ(store.GetString("k"), "now a string");
        store.SetFloat("k", 0.5f);
        store.SetString("k", "last");  // last write of the frame wins
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetString("k"), "last");
    // One entry, although three types were written under "k": the type is not part of the key.
    EXPECT_EQ(reopened.Entries().size(), 1u);
}

TEST_F(PreferenceStoreTest, DeleteKeyRemovesTheEntryForGood) {
    {
        PreferenceStore store(File());
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        // Ends a batch with a, b and c, so the deletions below concern entries that were already
        // handed to the writer and not just pending writes.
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
    // What is left: a was deleted, b's 20 was dropped by the later deletion, c was written again
    // as 30, and d came and went within the frame.
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"c", 30}};
    EXPECT_EQ(reopened.Entries(), expected);
}

TEST_F(PreferenceStoreTest, DeleteAllKeepsOnlyTheWritesMadeAfterIt) {
    {
        PreferenceStore store(File());
        store.SetInt("old1", 1);
        store.SetString("old2", "x");
        store.EndFrame();
        // Still pending when DeleteAll runs, so it has to vanish from the open batch as well as
        // the committed rows from the file.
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
        // No write follows, so the batch consists of nothing but the clearing; it must not be
        // mistaken for an empty batch and skipped.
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
    // Inserted as b, c, a. Other tests compare Entries with a literal vector and depend on this
    // order.
    const std::vector<std::pair<std::string, PreferenceValue>> expected{{"a", 1.0f}, {"b", 2}, {"c", "3"}};
    EXPECT_EQ(store.Entries(), expected);
}

TEST_F(PreferenceStoreTest, EverythingPersistsWithoutAnExplicitSave) {
    std::vector<std::pair<std::string, PreferenceValue>> written;
    {
        PreferenceStore store(File());
        for (int frame = 0; frame < 50; ++frame) {
            // The keys do not repeat across frames: frame 3 with k = 4 writes "key34" with the
            // value 12, and the numbers run from 0 to 499.
            for (int k = 0; k < 10; ++k) store.SetInt("key" + std::to_string(frame * 10 + k), frame * k);
            store.SetString("frame", std::to_string(frame));
            store.EndFrame();
        }
        store.SetFloat("unended", 0.25f);  // the destructor ends the last batch
        written = store.Entries();
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.Entries(), written);
    // 50 frames of 10 keys make 500, plus "frame", which is rewritten in each frame, plus
    // "unended".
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
    PreferenceStore store(File(), engine::WriterPacing::KeepUp);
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
    store.SetInt("a", 2);
    store.SetString("c", "x");
    store.EndFrame();  // nor does writing the values held
    store.SetInt("d", 1);
    store.SetFloat("z", 0.0f);
    store.Save();  // batch 3: d, z
    store.SetFloat("z", -0.0f);
    store.Save();  // batch 4: equal to 0 but another float, to the bit
    store.Save();  // nothing new: no batch

    std::lock_guard lock(mutex);
    ASSERT_EQ(commits.size(), 4u);
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(commits[i].batch, i + 1);
    EXPECT_EQ(commits[0].keysOnDisk, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(commits[1].keysOnDisk, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(commits[2].keysOnDisk, (std::vector<std::string>{"a", "c", "d", "z"}));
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
    // The hundred numbered keys and "last".
    EXPECT_EQ(KeysOnDisk(File()).size(), 101u);
    // TRUNCATE checkpoint: the WAL is empty, the database file holds everything.
    const auto wal = std::filesystem::path(File().string() + "-wal");
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
    // Writing goes on after the checkpoint has emptied the WAL, and the second save must bring the
    // new key to disk too.
    store.SetInt("after-save", 1);
    store.Save();
    EXPECT_EQ(KeysOnDisk(File()).size(), 102u);
}

// The launch record's save: the frame does not wait, and the writer still commits and
// checkpoints everything written before it.
TEST_F(PreferenceStoreTest, SaveInBackgroundCommitsAndCheckpointsWithoutWaiting) {
    PreferenceStore store(File());
    std::promise<void> committed;
    std::atomic<bool> once{false};
    store.SetCommitObserver([&](std::uint64_t) {
        // A promise can be fulfilled once; a second set_value would throw, so later commits are
        // ignored.
        if (!once.exchange(true)) committed.set_value();
    });
    store.SetInt("LaunchCount", 1);  // not ended: the background save ends it
    store.SaveInBackground();
    // Waits before the Save below is called, since Save would commit the value itself and hide a
    // background save that did nothing. The time limit turns a lost save into a failure instead of
    // a hang.
    ASSERT_EQ(committed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(KeysOnDisk(File()).size(), 1u);
    store.Save();  // waits for the checkpoint already asked for
    const auto wal = std::filesystem::path(File().string() + "-wal");
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
}

TEST_F(PreferenceStoreTest, AThrowingObserverDoesNotStopTheWriter) {
    {
        PreferenceStore store(File());
        // Thrown on the writer thread, where an exception that escaped the thread function would
        // end the whole process through std::terminate.
        store.SetCommitObserver([](std::uint64_t) { throw std::runtime_error("observer failure"); });
        store.SetInt("a", 1);
        store.Save();
        // Removes the observer, so the next batch shows that the writer survived the exception and
        // still commits.
        store.SetCommitObserver(nullptr);
        store.SetInt("b", 2);
    }
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetInt("b"), 2);
    EXPECT_TRUE(Debug::CapturedContains("observer failure"));
}

TEST_F(PreferenceStoreTest, CreatesMissingParentDirectories) {
    // None of the three directories exists yet, so opening the store has to create the whole
    // chain.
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

// A store that could not open its file: empty, an error naming the file, and fully working
// in memory (writes, reads, frames) without touching the file; a save then reports failure.
void ExpectMemoryOnlyStore(const std::filesystem::path& file) {
    Debug::StartCapture();  // forget what came before
    PreferenceStore store(file);
    EXPECT_GE(ErrorCount(), 1);
    EXPECT_TRUE(Debug::CapturedContains(file.string())) << "the error does not name the file";
    EXPECT_FALSE(store.MemoryOnlyReason().empty());
    EXPECT_TRUE(store.Entries().empty());
    int commits = 0;
    store.SetCommitObserver([&](std::uint64_t) { ++commits; });
    EXPECT_TRUE(store.Save()) << "nothing written yet, so nothing is lost";
    store.SetInt("a", 1);
    store.SetString("b", "two");
    store.EndFrame();
    store.DeleteKey("b");
    // The same call that succeeded above now fails, because there are writes that exist in memory
    // alone. The result tells whether anything written is missing from the disk, not whether a
    // file is open.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_EQ(commits, 0);  // nothing is durable, so nothing is reported
}

TEST_F(PreferenceStoreTest, APathThatIsADirectoryOrUnderAFileWorksInMemoryOnly) {
    // Occupies the database path with a directory, which SQLite cannot open as a file.
    std::filesystem::create_directories(File());
    ExpectMemoryOnlyStore(File());
    // A regular file stands where the parent directory would have to be, so creating the parents
    // fails as well.
    WriteFile(dir_ / "blocker", "x");
    ExpectMemoryOnlyStore(dir_ / "blocker" / "prefs.db");
}

std::vector<std::filesystem::path> SetAsideFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the first entry the same on each
    // run, and callers inspect that one.
    std::sort(files.begin(), files.end());
    return files;
}

// A store of several pages: 300 strings, and "kept".
void WriteKnownStore(const std::filesystem::path& file) {
    // The destructor commits the pending writes and closes the file before the function returns,
    // so callers may alter the file directly. 300 strings of 200 bytes are 60000 bytes, well
    // beyond one page of 4096.
    PreferenceStore store(file);
    for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
    store.SetInt("kept", 7);
}

void SqlOnFile(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // Creates the file if it is absent, which the case with another table shape relies on. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed start value gives the same bytes on each run, so a failure can be repeated.
    // Unsigned arithmetic wraps by definition, and the shift skips the low bits, which repeat
    // quickly in this kind of generator.
    unsigned state = 12345;
    for (auto& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    return bytes;
}

// Damage done to a known store's files, and what the next start must make of it.
struct FileFault {
    const char* name;
    // A plain function pointer: the lambdas in the table capture nothing, so they convert to it.
    void (*damage)(const std::filesystem::path& file);
    bool setAside;  // else the values are kept
    // Log lines above Info expected on the first opening after the damage; the opening after that
    // must log none.
    int errors;
};

const FileFault kFileFaults[] = {
    {"empty file", [](const auto& f) { std::filesystem::resize_file(f, 0); }, true, 1},
    {"one byte", [](const auto& f) { WriteFile(f, "x"); }, true, 1},
    {"cut by one byte", [](const auto& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) - 1); }, true,
     1},
    {"random bytes", [](const auto& f) { WriteFile(f, RandomBytes(8192)); }, true, 1},
    {"damaged header",
     [](const auto& f) {
         auto bytes = ReadFile(f);
         bytes.replace(0, 16, "garbage-garbage!");
         WriteFile(f, bytes);
     },
     true, 1},
    {"damaged page",
     [](const auto& f) {
         auto bytes = ReadFile(f);
         // Page 2 onwards holds the table's b-tree: scribble over one page's header and cells.
         for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
         WriteFile(f, bytes);
     },
     true, 1},
    {"table of another shape",
     [](const auto& f) {
         std::filesystem::remove(f);
         SqlOnFile(f, "CREATE TABLE preferences (name TEXT)");
     },
     true, 1},
    {"int out of range",
     [](const auto& f) { SqlOnFile(f, "INSERT INTO preferences (key, type, value) VALUES ('big', 'int', 5e9)"); }, true,
     1},
    {"unknown type",
     [](const auto& f) { SqlOnFile(f, "INSERT INTO preferences (key, type, value) VALUES ('odd', 'blob', x'00')"); },
     true, 1},
    // Changes SQLite's own checks cannot see: the file is sound, what it holds is not.
    {"a value changed in place",
     [](const auto& f) { SqlOnFile(f, "UPDATE preferences SET value = 8 WHERE key = 'kept'"); }, true, 1},
    {"a key changed in place",
     [](const auto& f) { SqlOnFile(f, "UPDATE preferences SET key = 'kepT' WHERE key = 'kept'"); }, true, 1},
    {"a row without its checksum",
     [](const auto& f) { SqlOnFile(f, "UPDATE preferences SET checksum = NULL WHERE key = 'key7'"); }, true, 1},
    {"one byte of a stored string flipped",
     [](const auto& f) {
         auto bytes = ReadFile(f);
         bytes[bytes.find(std::string(200, 'v')) + 100] = 'w';
         WriteFile(f, bytes);
     },
     true, 1},
    {"-wal is a directory", [](const auto& f) { std::filesystem::create_directory(f.string() + "-wal"); }, false, 1},
    {"-shm is a directory", [](const auto& f) { std::filesystem::create_directory(f.string() + "-shm"); }, false, 1},
    {"garbage -wal", [](const auto& f) { WriteFile(f.string() + "-wal", RandomBytes(5000)); }, false, 0},
};

TEST_F(PreferenceStoreTest, DamagedFilesAreSetAsideAndAFreshStoreIsSaved) {
    for (const auto& fault : kFileFaults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        const auto file = dir / "preferences.sqlite3";
        WriteKnownStore(file);
        fault.damage(file);
        const std::string damagedBytes = ReadFile(file);
        Debug::StartCapture();
        {
            PreferenceStore store(file);
            EXPECT_EQ(ErrorCount(), fault.errors);
            for (const auto& line : Debug::Captured()) std::cout << "  logged: " << line.text << "\n";
            EXPECT_TRUE(store.MemoryOnlyReason().empty()) << store.MemoryOnlyReason();
            EXPECT_EQ(store.GetInt("kept"), fault.setAside ? 0 : 7);
            const auto aside = SetAsideFiles(dir.path());
            if (fault.setAside) {
                ASSERT_FALSE(aside.empty());
                EXPECT_EQ(aside[0].filename().string().rfind("preferences.damaged-", 0), 0u) << aside[0];
                EXPECT_EQ(aside[0].extension(), ".sqlite3");
                EXPECT_TRUE(ReadFile(aside[0]) == damagedBytes) << "the damaged file was altered";
                EXPECT_TRUE(Debug::CapturedContains(file.string()));
                EXPECT_TRUE(Debug::CapturedContains(aside[0].string()));
                EXPECT_TRUE(store.Entries().empty());
                EXPECT_GE(std::filesystem::file_size(file), 512u) << "the fresh store is not on disk";
            } else if (fault.errors > 0) {
                ASSERT_EQ(aside.size(), 1u);  // the sidecar alone
                EXPECT_TRUE(std::filesystem::is_directory(aside[0]));
            } else {
                EXPECT_TRUE(aside.empty());
            }
            store.SetInt("after", 1);
            EXPECT_TRUE(store.Save());
        }
        Debug::StartCapture();
        PreferenceStore reopened(file);
        EXPECT_EQ(ErrorCount(), 0);
        EXPECT_EQ(reopened.GetInt("after"), 1);
        EXPECT_EQ(reopened.GetInt("kept"), fault.setAside ? 0 : 7);
    }
}

// A store written before rows carried checksums loads as it was, and is guarded from then on.
// A data directory or store file removed or replaced while the game runs would otherwise take
// every later commit with it: the save that waits writes the store again at its path, keeps
// what it found there aside, and the commits after it land in the new file.
TEST_F(PreferenceStoreTest, AStoreRemovedOrReplacedWhileOpenIsWrittenAgainAtTheSave) {
    namespace fs = std::filesystem;
    const fs::path data = dir_ / "data";
    const fs::path file = data / "prefs.db";
    auto replaceWith = [&file](const fs::path& other) { fs::rename(other, file); };
    struct Case {
        const char* name;
        std::function<void()> sabotage;
        std::function<void(const fs::path& aside)> expectAside;  // null: nothing is set aside
        bool saved;
    };
    const Case cases[] = {
        {"the file removed", [&] { fs::remove(file); }, nullptr, true},
        {"the file and its log removed",
         [&] {
             for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
         },
         nullptr, true},
        {"the log alone removed", [&] { fs::remove(file.string() + "-wal"); }, nullptr, true},
        {"the directory removed", [&] { fs::remove_all(data); }, nullptr, true},
        {"the file replaced by another store",
         [&] {
             {
                 PreferenceStore other(dir_ / "other.db");
                 other.SetInt("theirs", 1);
             }
             replaceWith(dir_ / "other.db");
         },
         [](const fs::path& aside) { EXPECT_EQ(KeysOnDisk(aside), std::vector<std::string>{"theirs"}); }, true},
        {"the file replaced by garbage",
         [&] {
             WriteFile(dir_ / "garbage", "not a store");
             replaceWith(dir_ / "garbage");
         },
         [](const fs::path& aside) { EXPECT_EQ(ReadFile(aside), "not a store"); }, true},
        {"the directory replaced by a file",
         [&] {
             fs::remove_all(data);
             WriteFile(data, "x");
         },
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        {
            PreferenceStore store(file);
            store.SetInt("before", 1);
            ASSERT_TRUE(store.Save());
            c.sabotage();
            store.SetInt("after", 2);
            EXPECT_EQ(store.Save(), c.saved) << "a save into a removed file reported success";
            if (!c.saved) {
                EXPECT_TRUE(Debug::CapturedContains("cannot be written again"));
                continue;
            }
            // Not saved yet: only a commit into the file at the path puts it there.
            std::promise<void> committed;
            store.SetCommitObserver([&committed](std::uint64_t) { committed.set_value(); });
            store.SetInt("later", 3);
            store.EndFrame();
            ASSERT_EQ(committed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
            store.SetCommitObserver(nullptr);
            EXPECT_EQ(KeysOnDisk(file), (std::vector<std::string>{"after", "before", "later"}));
        }
        PreferenceStore reopened(file);
        EXPECT_EQ(reopened.GetInt("before"), 1);
        EXPECT_EQ(reopened.GetInt("after"), 2);
        EXPECT_EQ(reopened.GetInt("later"), 3);
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(data)) {
            const auto name = entry.path().filename().string();
            EXPECT_EQ(name.find(".new"), std::string::npos) << name;
            if (name.rfind("prefs.replaced-", 0) == 0 && name.ends_with(".db")) aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), c.expectAside ? 1u : 0u);
        if (c.expectAside) c.expectAside(aside[0]);
    }
}

TEST_F(PreferenceStoreTest, AStoreFromBeforeChecksumsKeepsItsValuesAndGainsThem) {
    TempDir dir;
    const auto file = dir / "preferences.sqlite3";
    SqlOnFile(file,
              "PRAGMA journal_mode = WAL;"
              "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);"
              "INSERT INTO preferences VALUES ('TotalCoins', 'int', 1200), ('Volume', 'float', 0.5),"
              " ('Name', 'string', 'Hero'), ('Odd', 'float', NULL);"
              "PRAGMA wal_checkpoint(TRUNCATE)");
    Debug::StartCapture();
    {
        PreferenceStore store(file);
        EXPECT_EQ(ErrorCount(), 0);
        EXPECT_EQ(store.GetInt("TotalCoins"), 1200);
        EXPECT_EQ(store.GetFloat("Volume"), 0.5f);
        EXPECT_EQ(store.GetString("Name"), "Hero");
        EXPECT_TRUE(std::isnan(store.GetFloat("Odd")));
        store.SetInt("Added", 3);
        EXPECT_TRUE(store.Save());
    }
    {
        PreferenceStore reopened(file);
        EXPECT_EQ(ErrorCount(), 0);
        EXPECT_EQ(reopened.GetInt("TotalCoins"), 1200);
        EXPECT_EQ(reopened.GetInt("Added"), 3);
    }
    SqlOnFile(file, "UPDATE preferences SET value = 999999 WHERE key = 'TotalCoins'");
    Debug::StartCapture();
    PreferenceStore damaged(file);
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_TRUE(Debug::CapturedContains("\"TotalCoins\" does not match its checksum"));
    EXPECT_EQ(damaged.GetInt("TotalCoins"), 0);
    const auto aside = SetAsideFiles(dir.path());
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(Debug::CapturedContains(aside.front().string()));
}

TEST_F(PreferenceStoreTest, NothingIsLostWhenTheDiskFillsForAWhile) {
    // Has to exist before the store opens, since the store reaches it as SQLite's default VFS, and
    // it outlives both stores of this test.
    prefs_test::FaultVfs vfs;
    {
        PreferenceStore store(File());
        auto writeKeys = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                store.SetInt("key" + std::to_string(i), i);
                store.EndFrame();
            }
        };
        writeKeys(0, 100);
        vfs.Set(prefs_test::DiskFault::Full);
        // These hundred frames cannot be written, yet their values must be kept for a later
        // attempt.
        writeKeys(100, 200);
        EXPECT_FALSE(store.Save()) << "a save on a full disk reported success";
        vfs.Set(prefs_test::DiskFault::None);
        writeKeys(200, 300);
        // Succeeds only if the frames that failed earlier are now on disk along with the new ones.
        EXPECT_TRUE(store.Save());
        EXPECT_EQ(ErrorCount(), 1) << "a full disk is reported once, not once per frame";
        EXPECT_TRUE(Debug::CapturedContains("full"));
    }
    PreferenceStore reopened(File());
    // The fallback is -1 because key0 holds 0, which a missing key would also return by default.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(reopened.GetInt("key" + std::to_string(i), -1), i) << "key " << i;
}

TEST_F(PreferenceStoreTest, AFullOrReadOnlyDiskAtStartIsReportedAsSuchAndTouchesNothing) {
    struct Case {
        prefs_test::DiskFault fault;
        bool existing;
        const char* reason;
    };
    const Case cases[] = {{prefs_test::DiskFault::Full, false, "no space left on the device"},
                          {prefs_test::DiskFault::ReadOnly, false, "read-only"},
                          {prefs_test::DiskFault::ReadOnly, true, "read-only"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason + std::string(c.existing ? ", existing store" : ", no store yet"));
        TempDir dir;
        const auto file = dir / "preferences.sqlite3";
        if (c.existing) WriteKnownStore(file);
        const std::string before = c.existing ? ReadFile(file) : "";
        prefs_test::FaultVfs vfs;
        vfs.Set(c.fault);
        Debug::StartCapture();
        {
            PreferenceStore store(file);
            EXPECT_EQ(store.MemoryOnlyReason(), c.reason);
            EXPECT_EQ(ErrorCount(), 1);
            EXPECT_TRUE(Debug::CapturedContains(c.reason));
            EXPECT_FALSE(Debug::CapturedContains("damaged"));
            store.SetInt("a", 1);
            EXPECT_EQ(store.GetInt("a"), 1);
            EXPECT_FALSE(store.Save());
        }
        EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, c.existing ? std::vector<std::string>{"preferences.sqlite3"} : std::vector<std::string>{});
        EXPECT_EQ(c.existing ? ReadFile(file) : "", before);
    }
}

TEST_F(PreferenceStoreTest, ABusyWriterGetsTheFramesFoldedIntoOneBatch) {
    // Both flags are declared before the store, so they are still there for the observer while the
    // store shuts down.
    std::atomic<int> commits{0};
    std::atomic<bool> release{false};
    PreferenceStore store(File(), engine::WriterPacing::Coalesce);
    store.SetCommitObserver([&](std::uint64_t) {
        // Counted before the wait: once the test sees a nonzero count, the writer is known to be
        // held inside the observer of batch 1.
        ++commits;
        while (!release) std::this_thread::yield();  // the writer stays busy with batch 1
    });
    store.SetInt("first", 1);
    store.EndFrame();
    while (commits == 0) std::this_thread::yield();
    std::size_t mostQueued = 0;
    // The writer is held for the whole loop, so these frames can only pile up in the queue. They
    // touch 11 keys: "counter" and k0 to k9.
    for (int frame = 0; frame < 200; ++frame) {
        store.SetInt("counter", frame);  // rewritten every frame
        store.SetInt("k" + std::to_string(frame % 10), frame);
        if (frame == 50) store.DeleteKey("k3");   // deleted, then written again by later frames
        // Frame 197 writes k7 and then deletes it. The next write of k7 would come in frame 207,
        // so it stays deleted, whereas k3, deleted in frame 50, returns in frame 53.
        if (frame == 197) store.DeleteKey("k7");  // deleted last
        store.EndFrame();
        mostQueued = std::max(mostQueued, store.QueuedOperations());
    }
    EXPECT_LE(mostQueued, 11u) << "the queue grows with the frames, not with the keys";
    // Has to come before Save, which waits for the writer; with the observer still spinning,
    // neither would finish.
    release = true;
    EXPECT_TRUE(store.Save());
    // One commit for "first" and one for the 200 frames together.
    EXPECT_EQ(commits, 2) << "the frames written while the writer was busy were not folded together";
    EXPECT_EQ(KeysOnDisk(File()),
              (std::vector<std::string>{"counter", "first", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k8", "k9"}));
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetInt("counter"), 199);
    // 193 is the last frame below 200 that ends in 3, hence the last write of k3.
    EXPECT_EQ(reopened.GetInt("k3"), 193);
}

TEST_F(PreferenceStoreTest, AKeepingUpStoreIsNeverMoreThanTwoFramesBehind) {
    std::atomic<std::uint64_t> committed{0};
    PreferenceStore store(File(), engine::WriterPacing::KeepUp);
    store.SetCommitObserver([&](std::uint64_t batch) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow disk
        // Set after the pause, so the test sees a batch as late as a slow disk would finish it.
        committed = batch;
    });
    std::uint64_t worst = 0;
    for (std::uint64_t frame = 1; frame <= 100; ++frame) {
        store.SetInt("frame", static_cast<std::int32_t>(frame));
        store.EndFrame();
        // Frames and batches share their numbers, because each frame writes a new value and forms
        // a batch of its own. Frame 5 with batch 3 committed is 2 behind. A batch cannot be
        // committed before its frame ends, so the unsigned difference does not wrap.
        worst = std::max(worst, frame - committed.load());
    }
    EXPECT_LE(worst, 2u) << "a kill would lose more than the last two frames";
    EXPECT_TRUE(store.Save());
    // Also shows that no frames were folded together, since 100 frames gave 100 batches.
    EXPECT_EQ(committed, 100u);
}

// A sync that takes its time (a slow disk, a checkpoint behind other writes) must hold up
// neither opening the store, nor the frames, nor the commits that keep a kill from losing
// more than two frames: only the save that asked for it.
TEST_F(PreferenceStoreTest, FramesAndCommitsGoOnWhileASaveWaitsForTheDisk) {
    prefs_test::FaultVfs vfs;
    vfs.Set(prefs_test::DiskFault::StalledSync);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto waitFor = [&](auto condition) {
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return condition();
    };
    // Lets a store that waits for a stalled sync fail the test instead of hanging it.
    std::atomic<bool> released{false};
    std::jthread watchdog([&] {
        waitFor([&] { return released.load(); });
        vfs.Set(prefs_test::DiskFault::None);
    });
    std::atomic<std::uint64_t> committed{0};
    PreferenceStore store(File(), engine::WriterPacing::KeepUp);
    store.SetCommitObserver([&](std::uint64_t batch) { committed = batch; });
    store.SetInt("first", 1);
    store.EndFrame();
    EXPECT_TRUE(waitFor([&] { return committed == 1; })) << "the first commit waited for the disk";

    store.SetInt("launch", 2);
    store.SaveInBackground();  // batch 2, then a sync that stalls
    EXPECT_TRUE(waitFor([&] { return vfs.StalledSyncs() > 0; })) << "the background save never synced";
    for (std::int32_t frame = 3; frame <= 60; ++frame) {
        store.SetInt("frame", frame);
        store.EndFrame();
    }
    EXPECT_TRUE(waitFor([&] { return committed == 60; })) << "commits waited for the stalled sync";
    EXPECT_GT(vfs.StalledSyncs(), 0) << "the sync was released before the frames ran";
    released = true;
    watchdog.join();
    EXPECT_TRUE(store.Save());
    PreferenceStore reopened(File());
    EXPECT_EQ(reopened.GetInt("launch"), 2);
    EXPECT_EQ(reopened.GetInt("frame"), 60);
}

// ---- PlayerPrefs --------------------------------------------------------------------------

TEST_F(PreferenceStoreTest, PlayerPrefsWithoutAStoreReadsFallbacksAndDropsWritesWithOneError) {
    // The attached store is static state, so the test sets the detached condition itself instead
    // of relying on what ran before.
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
    // Still one: the first dropped write was logged with its key, and the five calls after it
    // stayed silent.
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
        // Read from the store directly as well as through PlayerPrefs, to show that both see the
        // same values.
        EXPECT_EQ(store.GetInt("TotalCoins"), 1000);
        EXPECT_EQ(PlayerPrefs::GetInt("TotalCoins"), 1000);
        EXPECT_EQ(PlayerPrefs::GetFloat("SetMusicVolume"), 1.0f);
        EXPECT_EQ(PlayerPrefs::GetString("YouTubeLink"), "https://example.com/channel");
        EXPECT_TRUE(PlayerPrefs::HasKey("TotalCoins"));
        EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
        PlayerPrefs::Save();
        // "gone" was written and deleted before the save, so it must not appear in the file.
        EXPECT_EQ(KeysOnDisk(File()), (std::vector<std::string>{"SetMusicVolume", "TotalCoins", "YouTubeLink"}));
        PlayerPrefs::DeleteAll();
        EXPECT_TRUE(store.Entries().empty());
        // Not followed by a save; the store's destructor has to commit it together with the
        // DeleteAll before it.
        PlayerPrefs::SetInt("CarIndex", 2);
    }
    // A destroyed store detaches itself.
    EXPECT_EQ(PlayerPrefs::Store(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("CarIndex", -1), -1);
    PreferenceStore reopened(File());
    // The three keys saved earlier are absent, so the DeleteAll reached the file too.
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
        // Detaching by hand while the store is still alive must allow a new report, just as the
        // initial detach did.
        PlayerPrefs::Attach(nullptr);
    }
    PlayerPrefs::SetInt("a", 4);
    // Of the four writes, 1 and 2 were dropped with one report, 3 went to the store, and 4 was
    // dropped after the second detach and reported again.
    EXPECT_EQ(ErrorCount(), 2);
}

}  // namespace
