// The preference store: an in-memory table (the truth for every read) in front of one
// SQLite table in WAL mode, written by a writer thread one frame batch at a time.
//
// Durability choices (see also Save() and OpenDatabase()):
//
// - journal_mode=WAL with synchronous=NORMAL. A COMMIT then appends the transaction's pages
//   and a commit frame to the -wal file with write(2) but does not fsync. The data is in the
//   OS page cache as soon as COMMIT returns, so it survives SIGKILL or any crash of the
//   process: the next open replays the WAL up to its last valid commit frame (frames carry
//   checksums, so a torn tail is ignored and a transaction is all or nothing). What NORMAL
//   gives up is durability against power loss or a kernel crash: the last transactions before
//   the loss may roll back, but the database is never damaged. FULL would fsync the WAL on
//   every commit, i.e. once per frame that writes anything; that costs milliseconds on the
//   writer thread on real disks and buys nothing for the case we must guarantee (a crash of
//   the game). Save() closes the power-loss window: its checkpoint fsyncs the WAL and the
//   database file (SQLite syncs both around a checkpoint even under NORMAL).
// - Each batch (the writes of one frame) is one BEGIN IMMEDIATE ... COMMIT transaction, so a
//   crash never leaves half a frame's writes. IMMEDIATE takes the write lock up front so the
//   transaction cannot fail half-way with SQLITE_BUSY on a lock upgrade.
// - The frame thread never touches the database after the constructor: commits, the automatic
//   WAL checkpoints SQLite runs at commit time, and Save()'s checkpoint all run on the writer.
#include "engine/prefs/preference_store.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// Type tags of the `type` column. Readable with the sqlite3 shell.
constexpr std::string_view kTypeInt = "int";
constexpr std::string_view kTypeFloat = "float";
constexpr std::string_view kTypeString = "string";

// `value` has no declared type on purpose: a column without a type has no affinity, so SQLite
// stores integers, reals and text exactly as bound (a REAL column would store integral reals
// as integers, a NUMERIC one would turn numeric-looking strings into numbers).
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " value)";
constexpr const char* kSelectAll = "SELECT key, type, value FROM preferences";
constexpr const char* kUpsert =
    "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDeleteOne = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";

// Hash tables with heterogeneous lookup: a std::string_view key finds a std::string entry
// without building a string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
template <typename Value>
using KeyMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;
using Table = KeyMap<PreferenceValue>;

// The writes of one frame: at most one final operation per key (the last write wins; a
// value of nullopt is a delete), preceded by "delete everything" when DeleteAll was called
// during the frame (DeleteAll drops the operations recorded before it, so what remains in
// `operations` all happened after it).
struct Batch {
    std::uint64_t sequence = 0;
    bool clearAll = false;
    KeyMap<std::optional<PreferenceValue>> operations;

    bool Empty() const { return !clearAll && operations.empty(); }
    void Reset() {
        clearAll = false;
        operations.clear();
    }
};

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);  // after _text, as documented
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_STATIC: the text outlives the step that reads it (the statement is reset before
    // the bound string goes away).
    return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

struct PreferenceStore::Impl {
    explicit Impl(std::filesystem::path path) : file(std::move(path)), fileName(file.string()) {}

    // ---- frame thread ----
    std::filesystem::path file;
    std::string fileName;
    Table table;
    Batch pending;
    bool persistent = false;  // the database is open and the writer thread runs

    // ---- database: opened by the constructor, then used by the writer thread only ----
    sqlite3* db = nullptr;
    bool wal = false;
    Statement upsert, deleteOne, deleteAll, begin, commit, rollback;

    // ---- hand-over between the frame thread and the writer (guarded by `mutex`) ----
    std::mutex mutex;
    std::condition_variable wake;      // the writer waits for work
    std::condition_variable progress;  // Save() waits for the writer
    std::vector<Batch> queue;          // swapped with the writer's vector, so both keep capacity
    // Emptied batches handed back by the writer; EndFrame takes one as the next pending batch,
    // so a frame's first write reuses its bucket array instead of allocating one. Reserved up
    // front: neither side ever grows it.
    static constexpr std::size_t kSpareBatches = 4;
    std::vector<Batch> spare;
    std::uint64_t lastQueued = 0;
    std::uint64_t lastProcessed = 0;
    std::uint64_t checkpointsRequested = 0;
    std::uint64_t checkpointsDone = 0;
    bool stopping = false;
    std::thread writer;

    std::mutex observerMutex;
    std::function<void(std::uint64_t)> observer;

    // ---------------------------------------------------------------------------------
    void LogDatabaseError(std::string_view what) const {
        Debug::LogError(
            fmt::format("Preference store \"{}\": {}: {}", fileName, what, db ? sqlite3_errmsg(db) : "no database"));
    }

    bool Exec(const char* sql, std::string_view what) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        Debug::LogError(
            fmt::format("Preference store \"{}\": {}: {}", fileName, what, message ? message : sqlite3_errmsg(db)));
        sqlite3_free(message);
        return false;
    }

    Statement Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            LogDatabaseError(fmt::format("cannot prepare \"{}\"", sql));
            sqlite3_finalize(statement);
            return nullptr;
        }
        return Statement(statement);
    }

    // Steps a statement that returns no rows, then resets it. On failure logs `describe()`
    // (a callable, so the message is only built when something went wrong).
    template <typename Describe>
    bool Run(sqlite3_stmt* statement, Describe&& describe) {
        const int rc = sqlite3_step(statement);
        const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        if (!ok) LogDatabaseError(describe());
        sqlite3_reset(statement);
        return ok;
    }
    bool Run(sqlite3_stmt* statement, const char* what) {
        return Run(statement, [what] { return std::string(what); });
    }

    void CloseDatabase() {
        upsert.reset();
        deleteOne.reset();
        deleteAll.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        if (db) sqlite3_close(db);  // every statement is finalized, so this cannot be BUSY
        db = nullptr;
    }

    // Opens the database, checks it and loads every entry into `table`. On failure the error
    // has been logged, the database is closed and `table` is left empty.
    bool OpenDatabase() {
        if (const auto parent = file.parent_path(); !parent.empty()) {
            std::error_code error;
            std::filesystem::create_directories(parent, error);
            if (error) {
                Debug::LogError(
                    fmt::format("Preference store \"{}\": cannot create the directory "
                                "\"{}\": {}",
                                fileName, parent.string(), error.message()));
                return false;
            }
        }
        if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            LogDatabaseError("cannot open the database");
            CloseDatabase();
            return false;
        }
        if (sqlite3_db_readonly(db, "main") == 1) {
            // SQLite falls back to read-only when the file is write-protected: treat it as
            // unopenable rather than load values that could never be saved.
            Debug::LogError(fmt::format("Preference store \"{}\": the file is read-only", fileName));
            CloseDatabase();
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        // Another process (a second instance of the game) may hold the write lock briefly.
        sqlite3_busy_timeout(db, 2000);

        if (!Configure() || !CheckIntegrity() || !Exec(kCreateTable, "cannot create the table") ||
            !PrepareStatements() || !Load()) {
            CloseDatabase();
            table.clear();
            return false;
        }
        return true;
    }

    bool Configure() {
        // The first statement that reads the file: a file that is not a database fails here.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &raw, nullptr) != SQLITE_OK) {
            LogDatabaseError("the file is damaged or not a preference database");
            sqlite3_finalize(raw);
            return false;
        }
        Statement journal(raw);
        if (sqlite3_step(journal.get()) != SQLITE_ROW) {
            LogDatabaseError("the file is damaged or not a preference database");
            return false;
        }
        wal = ColumnText(journal.get(), 0) == "wal";
        if (!wal) {
            // Still atomic per batch (rollback journal), only slower. Not an error.
            Debug::Log(
                fmt::format("Preference store \"{}\": WAL mode unavailable, using the "
                            "\"{}\" journal",
                            fileName, ColumnText(journal.get(), 0)));
        }
        journal.reset();
        return Exec("PRAGMA synchronous = NORMAL", "cannot set the synchronous mode");
    }

    // quick_check reads every page (structure, not index contents): a preference database is
    // a few pages, so this costs well under a millisecond at start-up and catches damage that
    // would otherwise surface later as failed commits.
    bool CheckIntegrity() {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK) {
            LogDatabaseError("the file is damaged");
            sqlite3_finalize(raw);
            return false;
        }
        Statement check(raw);
        std::string report;
        int rc;
        while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
            const auto line = ColumnText(check.get(), 0);
            if (line == "ok") continue;
            if (!report.empty()) report += "; ";
            report += line;
        }
        if (rc != SQLITE_DONE) {
            LogDatabaseError("the file is damaged");
            return false;
        }
        if (!report.empty()) {
            Debug::LogError(fmt::format("Preference store \"{}\": the file is damaged: {}", fileName, report));
            return false;
        }
        return true;
    }

    bool PrepareStatements() {
        upsert = Prepare(kUpsert);
        deleteOne = Prepare(kDeleteOne);
        deleteAll = Prepare(kDeleteAll);
        begin = Prepare("BEGIN IMMEDIATE");
        commit = Prepare("COMMIT");
        rollback = Prepare("ROLLBACK");
        return upsert && deleteOne && deleteAll && begin && commit && rollback;
    }

    bool Load() {
        Statement select = Prepare(kSelectAll);
        if (!select) return false;
        int rc;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            std::string key(ColumnText(select.get(), 0));
            const auto type = ColumnText(select.get(), 1);
            const int storage = sqlite3_column_type(select.get(), 2);
            if (type == kTypeInt && storage == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(select.get(), 2);
                if (value >= std::numeric_limits<std::int32_t>::min() &&
                    value <= std::numeric_limits<std::int32_t>::max()) {
                    table.insert_or_assign(std::move(key), static_cast<std::int32_t>(value));
                    continue;
                }
            } else if (type == kTypeFloat && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
                // float -> double -> float is exact, so the stored double gives back the float.
                table.insert_or_assign(std::move(key), static_cast<float>(sqlite3_column_double(select.get(), 2)));
                continue;
            } else if (type == kTypeFloat && storage == SQLITE_NULL) {
                // SQLite stores a bound NaN as NULL (see Write()).
                table.insert_or_assign(std::move(key), std::numeric_limits<float>::quiet_NaN());
                continue;
            } else if (type == kTypeString && storage != SQLITE_NULL) {
                table.insert_or_assign(std::move(key), std::string(ColumnText(select.get(), 2)));
                continue;
            }
            Debug::LogError(
                fmt::format("Preference store \"{}\": skipping the entry \"{}\" of "
                            "unexpected type \"{}\"",
                            fileName, key, type));
        }
        if (rc != SQLITE_DONE) {
            LogDatabaseError("cannot read the entries");
            return false;
        }
        return true;
    }

    // ---- writer thread ----------------------------------------------------------------
    bool Write(std::string_view key, const PreferenceValue& value) {
        sqlite3_stmt* s = upsert.get();
        BindText(s, 1, key);
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            BindText(s, 2, kTypeInt);
            sqlite3_bind_int(s, 3, *i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            BindText(s, 2, kTypeFloat);
            // SQLite turns a NaN into NULL on binding; bind the NULL explicitly (Load() reads it
            // back as a quiet NaN; a NaN's sign and payload are not kept).
            if (std::isnan(*f))
                sqlite3_bind_null(s, 3);
            else
                sqlite3_bind_double(s, 3, static_cast<double>(*f));
        } else {
            BindText(s, 2, kTypeString);
            BindText(s, 3, std::get<std::string>(value));
        }
        return Run(s, [key] { return fmt::format("cannot write \"{}\"", key); });
    }

    bool Erase(std::string_view key) {
        BindText(deleteOne.get(), 1, key);
        return Run(deleteOne.get(), [key] { return fmt::format("cannot delete \"{}\"", key); });
    }

    // One batch, one transaction.
    bool CommitBatch(const Batch& batch) {
        if (!Run(begin.get(), "cannot begin a transaction")) return false;
        bool ok = !batch.clearAll || Run(deleteAll.get(), "cannot delete every entry");
        for (auto it = batch.operations.begin(); ok && it != batch.operations.end(); ++it)
            ok = it->second ? Write(it->first, *it->second) : Erase(it->first);
        if (ok) ok = Run(commit.get(), "cannot commit");
        if (!ok) {
            if (!sqlite3_get_autocommit(db)) Run(rollback.get(), "cannot roll back");
            Debug::LogError(
                fmt::format("Preference store \"{}\": batch {} was not saved (the "
                            "values stay in memory)",
                            fileName, batch.sequence));
        }
        return ok;
    }

    void Notify(std::uint64_t sequence) {
        std::lock_guard lock(observerMutex);
        if (!observer) return;
        try {
            observer(sequence);
        } catch (const std::exception& error) {
            Debug::LogException(error);
        } catch (...) {
            Debug::LogException(std::string_view("preference store commit observer threw"));
        }
    }

    // Save()'s checkpoint. TRUNCATE rather than PASSIVE: Save() is the "flush on quit" point,
    // so afterwards the database file alone must hold everything, durably (the checkpoint
    // fsyncs the WAL and the database), and the -wal file is cut to zero bytes so it cannot
    // keep the size it grew to. PASSIVE would also copy every frame here (we are the only
    // connection) but leaves the WAL file at full size; its one advantage, never waiting for
    // other connections, does not matter on a private file (the busy timeout bounds the wait,
    // and this thread is not the frame thread). Between saves SQLite's automatic PASSIVE
    // checkpoint (every 1000 WAL pages, run by the committing writer thread) bounds the WAL.
    void Checkpoint() {
        if (!wal) return;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_BUSY_SNAPSHOT) {
            // Another connection is reading: what it did not block was copied; the rest stays
            // in the WAL, committed and safe, for the next checkpoint.
            Debug::Log(
                fmt::format("Preference store \"{}\": checkpoint incomplete (database "
                            "busy)",
                            fileName));
        } else if (rc != SQLITE_OK) {
            LogDatabaseError("checkpoint failed");
        }
    }

    void WriterLoop() {
        std::vector<Batch> working;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty() || checkpointsRequested != checkpointsDone; });
            if (queue.empty() && checkpointsRequested == checkpointsDone) break;  // stopping
            working.swap(queue);
            const std::uint64_t checkpointTicket = checkpointsRequested;
            const bool checkpoint = checkpointTicket != checkpointsDone;
            lock.unlock();

            std::uint64_t last = 0;
            for (Batch& batch : working) {
                if (CommitBatch(batch)) Notify(batch.sequence);
                last = batch.sequence;
                batch.Reset();  // frees the entries here, not on the frame thread
            }
            if (checkpoint) Checkpoint();

            lock.lock();
            for (Batch& batch : working) {
                // Keep modest bucket arrays only: one huge frame must not pin its memory.
                if (spare.size() == kSpareBatches) break;
                if (batch.operations.bucket_count() <= 256) spare.push_back(std::move(batch));
            }
            working.clear();
            if (last) lastProcessed = last;
            checkpointsDone = checkpointTicket;
            progress.notify_all();
        }
    }
};

PreferenceStore::PreferenceStore(std::filesystem::path databaseFile)
    : impl_(std::make_unique<Impl>(std::move(databaseFile))) {
    auto& impl = *impl_;
    if (!impl.OpenDatabase()) {
        Debug::LogError(
            fmt::format("Preference store \"{}\": starting empty; preferences are "
                        "kept in memory only and will not be saved",
                        impl.fileName));
        return;
    }
    impl.queue.reserve(16);
    impl.spare.reserve(Impl::kSpareBatches);
    impl.persistent = true;
    impl.writer = std::thread([&impl] { impl.WriterLoop(); });
}

namespace {
std::atomic<PreferenceStore*> g_attached{nullptr};
}

PreferenceStore::~PreferenceStore() {
    PreferenceStore* self = this;
    g_attached.compare_exchange_strong(self, nullptr);  // never leave the facade dangling
    auto& impl = *impl_;
    if (!impl.persistent) return;
    Save();
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.wake.notify_one();
    impl.writer.join();
    impl.CloseDatabase();
}

void PreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    auto& impl = *impl_;
    if (auto it = impl.table.find(key); it != impl.table.end())
        it->second = value;
    else
        impl.table.emplace(std::string(key), value);
    if (auto it = impl.pending.operations.find(key); it != impl.pending.operations.end())
        it->second = value;
    else
        impl.pending.operations.emplace(std::string(key), value);
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    auto& impl = *impl_;
    if (auto it = impl.table.find(key); it != impl.table.end())
        it->second = value;
    else
        impl.table.emplace(std::string(key), value);
    if (auto it = impl.pending.operations.find(key); it != impl.pending.operations.end())
        it->second = value;
    else
        impl.pending.operations.emplace(std::string(key), value);
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    auto& impl = *impl_;
    auto assign = [value](auto& slot) {
        // Reuse the string already held (no allocation when it fits).
        if (auto* held = std::get_if<std::string>(&slot))
            held->assign(value);
        else
            slot.template emplace<std::string>(value);
    };
    if (auto it = impl.table.find(key); it != impl.table.end())
        assign(it->second);
    else
        impl.table.emplace(std::string(key), std::string(value));
    if (auto it = impl.pending.operations.find(key); it != impl.pending.operations.end()) {
        if (it->second)
            assign(*it->second);
        else
            it->second.emplace(std::string(value));
    } else {
        impl.pending.operations.emplace(std::string(key), std::string(value));
    }
}

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t fallback) const {
    const auto it = impl_->table.find(key);
    if (it == impl_->table.end()) return fallback;
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value ? *value : fallback;
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) const {
    const auto it = impl_->table.find(key);
    if (it == impl_->table.end()) return fallback;
    const auto* value = std::get_if<float>(&it->second);
    return value ? *value : fallback;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const {
    const auto it = impl_->table.find(key);
    if (it == impl_->table.end()) return std::string(fallback);
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string(fallback);
}

bool PreferenceStore::HasKey(std::string_view key) const { return impl_->table.find(key) != impl_->table.end(); }

void PreferenceStore::DeleteKey(std::string_view key) {
    auto& impl = *impl_;
    const auto it = impl.table.find(key);
    // The table mirrors the database plus every queued batch: an absent key is absent there too.
    if (it == impl.table.end()) return;
    impl.table.erase(it);
    if (auto op = impl.pending.operations.find(key); op != impl.pending.operations.end())
        op->second.reset();
    else
        impl.pending.operations.emplace(std::string(key), std::nullopt);
}

void PreferenceStore::DeleteAll() {
    auto& impl = *impl_;
    impl.table.clear();
    impl.pending.operations.clear();  // superseded: the batch starts by deleting everything
    impl.pending.clearAll = true;
}

std::vector<std::pair<std::string, PreferenceValue>> PreferenceStore::Entries() const {
    std::vector<std::pair<std::string, PreferenceValue>> entries(impl_->table.begin(), impl_->table.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

void PreferenceStore::EndFrame() {
    auto& impl = *impl_;
    if (impl.pending.Empty()) return;  // the common case: no lock, no allocation
    if (!impl.persistent) {
        impl.pending.Reset();  // memory only: the table already holds the writes
        return;
    }
    {
        std::lock_guard lock(impl.mutex);
        impl.pending.sequence = ++impl.lastQueued;
        impl.queue.push_back(std::move(impl.pending));
        if (!impl.spare.empty()) {
            impl.pending = std::move(impl.spare.back());  // already emptied by the writer
            impl.spare.pop_back();
        }
    }
    impl.pending.Reset();  // a moved-from map is valid but unspecified
    impl.wake.notify_one();
}

void PreferenceStore::Save() {
    EndFrame();
    auto& impl = *impl_;
    if (!impl.persistent) return;
    std::unique_lock lock(impl.mutex);
    const std::uint64_t target = impl.lastQueued;
    const std::uint64_t ticket = ++impl.checkpointsRequested;
    impl.wake.notify_one();
    impl.progress.wait(lock, [&] { return impl.lastProcessed >= target && impl.checkpointsDone >= ticket; });
}

void PreferenceStore::SetCommitObserver(std::function<void(std::uint64_t batch)> observer) {
    std::lock_guard lock(impl_->observerMutex);
    impl_->observer = std::move(observer);
}

// ---- PlayerPrefs ----------------------------------------------------------------------

namespace {

std::atomic<bool> g_droppedWriteReported{false};

// One error per detached period, so a game that writes every frame does not flood the log.
void DropWrite(std::string_view operation, std::string_view key) {
    if (g_droppedWriteReported.exchange(true)) return;
    Debug::LogError(
        fmt::format("PlayerPrefs.{}(\"{}\"): no preference store is attached; the "
                    "write is dropped (further dropped writes are not reported)",
                    operation, key));
}

}  // namespace

void PlayerPrefs::Attach(PreferenceStore* store) {
    g_attached.store(store);
    g_droppedWriteReported.store(false);
}

PreferenceStore* PlayerPrefs::Store() { return g_attached.load(); }

void PlayerPrefs::SetInt(std::string_view key, std::int32_t value) {
    if (auto* store = Store())
        store->SetInt(key, value);
    else
        DropWrite("SetInt", key);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    if (auto* store = Store())
        store->SetFloat(key, value);
    else
        DropWrite("SetFloat", key);
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    if (auto* store = Store())
        store->SetString(key, value);
    else
        DropWrite("SetString", key);
}

std::int32_t PlayerPrefs::GetInt(std::string_view key, std::int32_t fallback) {
    auto* store = Store();
    return store ? store->GetInt(key, fallback) : fallback;
}

float PlayerPrefs::GetFloat(std::string_view key, float fallback) {
    auto* store = Store();
    return store ? store->GetFloat(key, fallback) : fallback;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view fallback) {
    auto* store = Store();
    return store ? store->GetString(key, fallback) : std::string(fallback);
}

bool PlayerPrefs::HasKey(std::string_view key) {
    auto* store = Store();
    return store && store->HasKey(key);
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    if (auto* store = Store())
        store->DeleteKey(key);
    else
        DropWrite("DeleteKey", key);
}

void PlayerPrefs::DeleteAll() {
    if (auto* store = Store())
        store->DeleteAll();
    else
        DropWrite("DeleteAll", "");
}

void PlayerPrefs::Save() {
    if (auto* store = Store()) store->Save();
}

}  // namespace engine
