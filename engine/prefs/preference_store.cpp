// The preference store: an in-memory table (the truth for every read) in front of one
// SQLite file (store_database.cpp), written by two threads. The frame thread never commits,
// syncs or checkpoints: it opens the file (creating a new one without syncing); the writer
// thread commits, and the checkpointer thread, on a connection of its own, syncs and
// checkpoints, so a commit never waits for the disk. Hand-over: EndFrame moves the frame's
// batch into the one waiting slot; the writer takes it from there, so at most one batch waits
// beside the one being committed. A commit that fails keeps its batch on the writer, which
// folds every later batch into it until a commit succeeds.
#include "engine/prefs/preference_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <type_traits>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_batch.hpp"
#include "engine/prefs/store_database.hpp"

namespace engine {

using prefs_detail::Batch;

namespace {
// SQLite's own automatic checkpoint threshold, in WAL frames (pages).
constexpr int kCheckpointFrames = 1000;
}  // namespace

struct PreferenceStore::Impl {
    Impl(std::filesystem::path file, WriterPacing pacing) : database(std::move(file)), pacing(pacing) {}

    prefs_detail::StoreDatabase database;  // opened by the constructor, then the writer's and checkpointer's
    const WriterPacing pacing;

    // ---- frame thread ----
    prefs_detail::Table table;
    Batch pending;
    bool persistent = false;  // the database is open and the writer thread runs
    std::string memoryOnlyReason;
    bool unsavedInMemory = false;  // a memory-only store was written to

    // ---- hand-over (guarded by `mutex`) ----
    mutable std::mutex mutex;
    std::condition_variable wake;        // the writer waits for work
    std::condition_variable wakeSaver;   // the checkpointer waits for work
    std::condition_variable progress;    // Save() and a keeping-up EndFrame wait for the writer
    Batch waiting;                       // sequence 0: the slot is free
    std::uint64_t lastQueued = 0;
    std::uint64_t lastProcessed = 0;  // the last batch the writer has tried to commit
    // Saves are numbered. The writer retries what failed for each, the checkpointer then
    // makes what is committed durable: a checkpoint for a save that waits, else a log sync.
    std::uint64_t savesRequested = 0;
    std::uint64_t lastWaitingSave = 0;  // the last Save() (not SaveInBackground())
    std::uint64_t savesCommitted = 0;   // the writer has committed (or failed) up to this save's batches
    std::uint64_t savesDone = 0;
    bool unsaved = false;      // the writer holds a batch it could not commit
    bool undurable = false;    // the last save's sync or checkpoint failed
    bool logIsLong = false;    // the log reached kCheckpointFrames: a checkpoint is due
    bool writerStopping = false;
    bool saverStopping = false;
    std::thread writer;
    std::thread saver;

    std::mutex observerMutex;
    std::function<void(std::uint64_t)> observer;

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

    // ---- writer thread ----
    Batch working;  // taken from `waiting`
    Batch failed;   // what did not commit, with every later batch folded in
    int failedAttempts = 0;

    // Commits what it was handed, after what failed before. Returns whether nothing is left
    // uncommitted.
    bool CommitTaken() {
        Batch* target = &working;
        if (!failed.Empty()) {
            if (!working.Empty()) failed.Absorb(working);
            target = &failed;
        }
        if (target->Empty()) return true;
        const std::uint64_t sequence = target->sequence;
        if (database.Commit(*target)) {
            if (failedAttempts > 0)
                Debug::Log(fmt::format("Preference store \"{}\": saved again ({} commits had failed)",
                                       database.FileName(), failedAttempts));
            failedAttempts = 0;
            target->Reset();  // frees the entries here, not on the frame thread
            Notify(sequence);
            return true;
        }
        // One error per run of failures: a full disk must not add a line every frame.
        if (failedAttempts++ == 0)
            Debug::LogError(
                fmt::format("Preference store \"{}\": could not save batch {} ({}); its values are "
                            "kept and saved with the next batch or at the next save",
                            database.FileName(), sequence, database.LastError()));
        if (target == &working) std::swap(failed, working);
        return false;
    }

    void WriterLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return writerStopping || waiting.sequence != 0 || savesRequested != savesCommitted; });
            if (waiting.sequence == 0 && savesRequested == savesCommitted) break;  // stopping
            std::swap(working, waiting);  // `working` was emptied after the last round
            const std::uint64_t taken = working.sequence;
            const std::uint64_t save = savesRequested;  // its batches are all taken by now
            lock.unlock();
            progress.notify_all();  // the slot is free

            const bool allCommitted = CommitTaken();
            const bool longLog = database.LogFrames() >= kCheckpointFrames;
            working.Reset();

            lock.lock();
            if (taken) lastProcessed = taken;
            unsaved = !allCommitted;
            const bool saverHasWork = save != savesCommitted || (longLog && !logIsLong);
            savesCommitted = save;
            logIsLong = logIsLong || longLog;
            if (saverHasWork) wakeSaver.notify_one();
            progress.notify_all();
        }
        lock.unlock();
        database.Close();
    }

    // ---- checkpointer thread ----
    void SaverLoop() {
        const bool open = database.OpenCheckpointer();
        std::unique_lock lock(mutex);
        for (;;) {
            wakeSaver.wait(lock, [&] { return saverStopping || savesCommitted != savesDone || logIsLong; });
            if (savesCommitted == savesDone && !logIsLong) break;  // stopping
            const std::uint64_t save = savesCommitted;
            const bool saving = save != savesDone;
            const bool truncate = lastWaitingSave > savesDone && lastWaitingSave <= save;
            const bool longLog = std::exchange(logIsLong, false);
            const bool committed = !unsaved;  // else that save fails whatever is synced
            lock.unlock();

            bool durable = open;
            if (open && longLog && !truncate) durable = database.Checkpoint(false);
            // Only a save that waits rewrites a store removed under it: the writer is idle then.
            if (open && saving && committed && truncate && !database.AtItsPath())
                durable = database.Recreate() && durable;
            if (open && saving && committed)
                durable = (truncate ? database.Checkpoint(true) : database.SyncLog()) && durable;

            lock.lock();
            if (saving) undurable = !durable;
            savesDone = save;
            progress.notify_all();
        }
        lock.unlock();
        database.CloseCheckpointer();
    }

    // Numbers a save after the frame's batch and hands it to the writer.
    std::uint64_t RequestSave(bool waits) {
        const std::uint64_t ticket = ++savesRequested;
        if (waits) lastWaitingSave = ticket;
        wake.notify_one();
        return ticket;
    }
};

PreferenceStore::PreferenceStore(std::filesystem::path databaseFile, WriterPacing pacing)
    : impl_(std::make_unique<Impl>(std::move(databaseFile), pacing)) {
    auto& impl = *impl_;
    if (auto reason = impl.database.Open(impl.table)) {
        impl.memoryOnlyReason = std::move(*reason);
        return;
    }
    impl.persistent = true;
    impl.writer = std::thread([&impl] { impl.WriterLoop(); });
    impl.saver = std::thread([&impl] { impl.SaverLoop(); });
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
    // The writer first: the checkpointer's connection is the last to close.
    {
        std::lock_guard lock(impl.mutex);
        impl.writerStopping = true;
    }
    impl.wake.notify_one();
    impl.writer.join();
    {
        std::lock_guard lock(impl.mutex);
        impl.saverStopping = true;
    }
    impl.wakeSaver.notify_one();
    impl.saver.join();
}

namespace {
// Sets `key` to `value` in a map from keys to values; a new key is copied once.
template <class Map, class Value>
void Put(Map& map, std::string_view key, Value value) {
    if (auto it = map.find(key); it != map.end())
        it->second = value;
    else
        map.emplace(std::string(key), value);
}

// The table holds what the file will hold once the queued batches are in: writing the value
// a key already holds (of the same type, a float to the bit) would commit nothing new.
template <class Value>
bool Holds(const prefs_detail::Table& table, std::string_view key, const Value& value) {
    const auto it = table.find(key);
    if (it == table.end()) return false;
    const auto* held = std::get_if<Value>(&it->second);
    if constexpr (std::is_same_v<Value, float>)
        return held && std::bit_cast<std::uint32_t>(*held) == std::bit_cast<std::uint32_t>(value);
    else
        return held && *held == value;
}

}  // namespace

void PreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    if (Holds(impl_->table, key, value)) return;
    Put(impl_->table, key, value);
    Put(impl_->pending.operations, key, value);
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    if (Holds(impl_->table, key, value)) return;
    Put(impl_->table, key, value);
    Put(impl_->pending.operations, key, value);
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    auto& impl = *impl_;
    if (const auto it = impl.table.find(key); it != impl.table.end()) {
        const auto* held = std::get_if<std::string>(&it->second);
        if (held && *held == value) return;
    }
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
        impl.unsavedInMemory = true;
        impl.pending.Reset();  // memory only: the table already holds the writes
        return;
    }
    {
        std::unique_lock lock(impl.mutex);
        impl.pending.sequence = ++impl.lastQueued;
        if (impl.waiting.sequence != 0 && impl.pacing == WriterPacing::KeepUp)
            impl.progress.wait(lock, [&] { return impl.waiting.sequence == 0; });
        if (impl.waiting.sequence != 0)
            impl.waiting.Absorb(impl.pending);
        else
            std::swap(impl.waiting, impl.pending);  // hands back the writer's emptied batch
    }
    impl.wake.notify_one();
}

bool PreferenceStore::Save() {
    EndFrame();
    auto& impl = *impl_;
    if (!impl.persistent) return !impl.unsavedInMemory;
    std::unique_lock lock(impl.mutex);
    const std::uint64_t ticket = impl.RequestSave(true);
    impl.progress.wait(lock, [&] { return impl.savesDone >= ticket; });
    return !impl.unsaved && !impl.undurable;
}

void PreferenceStore::SaveInBackground() {
    EndFrame();
    auto& impl = *impl_;
    if (!impl.persistent) return;
    std::lock_guard lock(impl.mutex);
    impl.RequestSave(false);
}

const std::string& PreferenceStore::MemoryOnlyReason() const { return impl_->memoryOnlyReason; }

std::size_t PreferenceStore::QueuedOperations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->waiting.operations.size();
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

bool PlayerPrefs::Save() {
    auto* store = Store();
    return store && store->Save();
}

void PlayerPrefs::SaveInBackground() {
    if (auto* store = Store()) store->SaveInBackground();
}

}  // namespace engine
