// For the event channels only: the spool of an analytics provider, one file per batch
// (DIR/BATCH_ID.jsonl: a header line, then one line per event). A writer thread owns every
// file operation, so the frame thread only hands it lines and never waits for a disk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::analytics {

// A batch file found on disk: its id (the file name) and its lines, the torn last one of a
// killed writer left out.
struct SpooledBatch {
    std::string id;
    std::vector<std::string> lines;
};

class SpoolWriter {
public:
    explicit SpoolWriter(std::filesystem::path directory);
    // Writes what is queued, syncs it and ends the thread.
    ~SpoolWriter();
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    // Appends whole lines (each ending in '\n') to the batch's file, creating it.
    void Append(const std::string& batchId, std::string lines);
    // The batch was acknowledged (or refused for good): its file goes.
    void Remove(const std::string& batchId);
    // Makes what was appended so far durable (fdatasync), without waiting for it: at once, or
    // within a tenth of a second of the last sync (the lines are written at once either way).
    void Sync();
    // Reads the batch files already there and hands them, oldest first, to `found` on the
    // writer thread; `found` must post its work to the main thread.
    void Recover(std::function<void(std::vector<SpooledBatch>)> found);

private:
    struct Command {
        enum class Kind { Append, Remove, Sync, Recover } kind;
        std::string batchId;
        std::string text;
        std::function<void(std::vector<SpooledBatch>)> found;
    };
    void Run();
    void Execute(Command& command);
    bool WriteLines(const std::string& batchId, const std::string& text);
    // Syncs only what changed since the last sync (a batch is cut, then its file closed).
    void SyncWritten();
    void CloseFile();
    std::vector<SpooledBatch> ReadBatches();

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    // Writer-thread state: the batch file kept open for appends, and appends a full or
    // failing disk refused, tried again before anything newer.
    std::string openBatch_;
    int openFile_ = -1;
    bool fileUnsynced_ = false;       // lines written to the open file since its last sync
    struct UnsyncedFile {
        std::string batchId;
        int descriptor = -1;
    };
    std::vector<UnsyncedFile> closedUnsynced_;  // files left with lines the next sync covers: the first closedCount_
    std::size_t closedCount_ = 0;
    bool syncDue_ = false;                      // a Sync waits for the pace
    std::chrono::steady_clock::time_point lastSync_{};
    bool directoryUnsynced_ = false;  // a file made since the directory's last sync
    std::deque<Command> refused_;
    // The commands being carried out; swapped with the queue so that neither is made anew.
    std::deque<Command> taken_;
    bool reportedFailure_ = false;
    std::thread thread_;
};

}  // namespace engine::analytics
