// The persistent key-value preference store: 32-bit integers, 32-bit floats and strings
// under string keys. Every write is visible at once through an in-memory table; the
// writes of one frame travel as one batch to a writer thread that commits it to SQLite
// (WAL) in one transaction, so the frame thread never commits, syncs or checkpoints.
//
// Threads: every member except SetCommitObserver is called from one thread (the frame
// thread), as is the PlayerPrefs facade. A batch reported to the commit observer survives a
// crash of the process (SIGKILL included); a crash never leaves half a batch or a damaged
// file. Save() also makes everything durable against power loss.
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

class PreferenceStore {
public:
    // Opens (or creates) the store kept in `databaseFile` and loads it into memory; the
    // parent directories are created if needed. A file that cannot be opened or is damaged
    // is logged (the error names the file); the store then starts empty and keeps working in
    // memory only, leaving the file untouched.
    explicit PreferenceStore(std::filesystem::path databaseFile);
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
    // Ends the current batch, then waits until every batch is committed and checkpointed.
    // Blocks the caller (it is the flush on quit); never call it from the commit observer.
    void Save();

    // Called on the writer thread after each batch commits, with the batch's sequence
    // number (1, 2, ...; one per EndFrame that had writes): lets a test process report what
    // is durable. Not called for a batch whose commit failed, nor by a memory-only store.
    // May be set from any thread; an exception it throws is logged.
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
    static void Save();

    // The store behind the class-wide calls; set by the application (or a test).
    static void Attach(PreferenceStore* store);
    static PreferenceStore* Store();
};

}  // namespace engine
