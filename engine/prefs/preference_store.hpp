// The persistent key-value preference store: 32-bit integers, 32-bit floats and strings
// under string keys. Every write is visible at once through an in-memory table; the
// writes of one frame travel as one batch to a writer thread that commits it to SQLite
// (WAL) in one transaction, so the frame thread never commits, syncs or checkpoints; syncs
// and checkpoints run on a third thread, so the writer never waits for the disk either.
//
// Threads: every member except SetCommitObserver is called from one thread (the frame
// thread), as is the PlayerPrefs facade. A batch reported to the commit observer survives a
// crash of the process (SIGKILL included); a crash never leaves half a batch or a damaged
// file. Save() also makes everything durable against power loss. A batch that fails to
// commit (a full disk) is kept and committed with the next one, or at Save().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

using PreferenceValue = std::variant<std::int32_t, float, std::string>;

// What EndFrame does while the writer is still busy with an earlier batch. Either way at
// most one batch waits beside the one being committed, so memory stays bounded.
enum class WriterPacing {
    // Fold the frame's writes into the waiting batch (last value per key wins): the frame
    // never waits. For real-time frames, which outlast a commit.
    Coalesce,
    // Wait until the writer has taken the waiting batch: a crash then loses at most the last
    // two frames' writes, however fast frames run. The wait is for a commit's writes into the
    // page cache, never for a sync or a checkpoint. For the simulated clock.
    KeepUp,
};

class PreferenceStore {
public:
    // Opens (or creates) the store kept in `databaseFile` and loads it into memory; the
    // parent directories are created if needed. A damaged file (one that fails its check,
    // or of 0 or 1 byte) is renamed aside as NAME.damaged-TIMESTAMP.EXT with its -wal/-shm,
    // one error names both paths, and a fresh store takes its place. A file that cannot be
    // opened (a full disk, a read-only directory) is logged and left untouched; the store
    // then works in memory only (see MemoryOnlyReason()).
    explicit PreferenceStore(std::filesystem::path databaseFile, WriterPacing pacing = WriterPacing::Coalesce);
    // Commits everything written so far (as Save()), then stops the writer thread. Detaches
    // itself from PlayerPrefs if it is the attached store.
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    void SetInt(std::string_view key, std::int32_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // Writes replace the entry whatever its type. Floats keep their exact bits (NaN is kept
    // as a NaN, without its sign or payload).

    // Typed reads: an absent key, or one holding another type, gives `fallback`.
    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Every entry, sorted by key.
    std::vector<std::pair<std::string, PreferenceValue>> Entries() const;

    // Hands the writes made since the last call to the writer thread as one batch.
    // Cheap and allocation-free when nothing was written. Called once at the end of a frame.
    void EndFrame();
    // Ends the current batch, then waits until every batch is committed and checkpointed,
    // retrying what failed before. False when something written is not saved (the disk is
    // still full, or the store is memory only and was written to). Blocks the caller (it is
    // the flush on quit); never call it from the commit observer.
    bool Save();
    // As Save(), without waiting: everything written so far is committed and made durable
    // (the log synced; the checkpoint waits for the quit's Save) as soon as it can be, while
    // the frame goes on.
    void SaveInBackground();

    // Why the store keeps its values in memory only ("no space left on the device",
    // "read-only", ...), or empty when it is saved to its file.
    const std::string& MemoryOnlyReason() const;
    // Operations waiting for the writer beside the batch it is committing.
    std::size_t QueuedOperations() const;

    // Called on the writer thread after each commit, with the sequence number of the last
    // batch it holds (1, 2, ...; one per EndFrame that had writes; batches folded together
    // commit as one): lets a test process report what is durable. Not called for a batch whose commit failed, nor by a
    // memory-only store. May be set from any thread; an exception it throws is logged.
    void SetCommitObserver(std::function<void(std::uint64_t batch)> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Class-wide access to the application's store, as game code expects it. With no store
// attached, reads give the fallback (HasKey gives false) and writes are dropped; the first
// dropped write after start-up or after an Attach logs one error, later ones are silent.
class PlayerPrefs {
public:
    static void SetInt(std::string_view key, std::int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static std::string GetString(std::string_view key, std::string_view fallback = "");
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // False as PreferenceStore::Save, or with no store attached.
    static bool Save();
    // PreferenceStore::SaveInBackground (nothing with no store attached).
    static void SaveInBackground();

    // The store behind the class-wide calls; set by the application (or a test).
    static void Attach(PreferenceStore* store);
    static PreferenceStore* Store();
};

}  // namespace engine
