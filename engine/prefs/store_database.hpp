// Internal to the preference store: the SQLite file behind it. Opening checks the file,
// sets a damaged one aside and starts a fresh store in its place; commits and checkpoints
// then run on the writer thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/prefs/preference_batch.hpp"

struct sqlite3;

namespace engine::prefs_detail {

using Table = KeyMap<PreferenceValue>;

class StoreDatabase {
public:
    explicit StoreDatabase(std::filesystem::path file);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    // Opens the file and loads every entry into `table`. A missing file is created; a
    // damaged one is renamed aside (one error names both paths) and replaced by a fresh
    // store. Returns nullopt when the store is open, else why it cannot be (a short phrase
    // such as "no space left on the device"; the error is logged) with `table` empty and
    // every file left as it was.
    std::optional<std::string> Open(Table& table);

    // One batch, one transaction; on failure nothing of it is applied and LastError() says why.
    bool Commit(const Batch& batch);
    // Copies the WAL into the database file, syncs both and truncates the WAL.
    void Checkpoint();
    // Syncs what Open made or moved without syncing (a new file, a damaged one set aside),
    // so the opening thread never waits for the disk. For the writer, before its first commit.
    void SyncWhatOpenMade();
    // Closes the file (on the writer thread, whose last checkpoint leaves nothing to copy).
    void Close();
    const std::string& LastError() const { return lastError_; }
    const std::string& FileName() const { return fileName_; }

    struct Connection;

private:
    std::filesystem::path file_;
    std::string fileName_;
    std::unique_ptr<Connection> connection_;
    std::string lastError_;
    bool unsynced_ = false;  // Open made or moved files that SyncWhatOpenMade has not synced
};

}  // namespace engine::prefs_detail
