// Internal to the preference store: the SQLite file behind it. Opening checks the file,
// sets a damaged one aside and starts a fresh store in its place; commits then run on the
// writer thread, syncs and checkpoints on the checkpointer thread over a second connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    // every file left as it was. A new log gets its header here, unsynced, so the writer's
    // first commit does not sync it.
    std::optional<std::string> Open(Table& table);

    // ---- the writer thread ----
    // One batch, one transaction; on failure nothing of it is applied and LastError() says why.
    // Never checkpoints and never syncs, except the log's header when the log starts afresh.
    bool Commit(const Batch& batch);
    // Frames in the log after the last commit (0 without WAL).
    int LogFrames() const { return logFrames_; }
    // Closes the writer's connection.
    void Close();
    const std::string& LastError() const { return lastError_; }

    // ---- the checkpointer thread: its own connection, so a sync never holds up a commit ----
    // Syncs what Open made or moved without syncing (a new file, a damaged one set aside), so
    // the opening thread never waits for the disk; then opens the second connection. False
    // (the error logged) when it cannot be opened.
    bool OpenCheckpointer();
    // Makes everything committed so far survive a power cut: syncs the log.
    bool SyncLog();
    // Copies the log into the database file and syncs both. `truncate`: also empties the log,
    // so the file alone holds everything (it waits for a commit in progress); otherwise never
    // holds up the writer. False on an error (logged); a busy database is not one.
    bool Checkpoint(bool truncate);
    void CloseCheckpointer();
    // Whether the file (and log) this store has open is still the one at its path: a data
    // directory deleted or a file replaced under a running game would otherwise take every
    // later commit with it.
    bool AtItsPath() const;
    // Writes the store again at its path, from a copy of what the open file holds, and reopens
    // both connections on it; the directory is created again if it is gone. Something else found
    // at the path is moved aside, never overwritten. Runs on the checkpointer thread while the
    // writer is idle (the frame thread waits in a save). False (the error logged) when it fails;
    // the old connections are then kept.
    bool Recreate();

    const std::string& FileName() const { return fileName_; }

    struct Connection;
    struct FileIdentity {
        std::uint64_t device = 0, inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

private:
    std::filesystem::path file_;
    std::string fileName_;
    std::unique_ptr<Connection> connection_;    // the writer's
    std::unique_ptr<Connection> checkpointer_;  // the checkpointer's
    void StartLog();
    void WatchLog();
    void RememberFiles();
    std::filesystem::path AsideName(std::string_view label) const;
    std::optional<FileIdentity> opened_, openedLog_, openedIndex_;  // the file, its -wal, its -shm
    std::string lastError_;
    int logFrames_ = 0;
    bool unsynced_ = false;  // Open made or moved files that OpenCheckpointer has not synced
};

}  // namespace engine::prefs_detail
