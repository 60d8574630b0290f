#include "engine/analytics/spool_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/assets/text_file.hpp"
#include "engine/core/log.hpp"

namespace engine::analytics {
namespace {

constexpr const char* kExtension = ".jsonl";
// At most ten syncs a second: on the simulated clock batches are cut hundreds of times a
// second of wall time. Lines are written at once, so a killed process loses none of them.
constexpr auto kSyncInterval = std::chrono::milliseconds(100);
// Files closed before their sync are kept open until it; past this many it comes at once.
constexpr std::size_t kMostUnsyncedFiles = 16;

void SyncDirectory(const std::filesystem::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

SpoolWriter::SpoolWriter(std::filesystem::path directory) : directory_(std::move(directory)) {
    thread_ = std::thread([this] { Run(); });
}

SpoolWriter::~SpoolWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SpoolWriter::Append(const std::string& batchId, std::string lines) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({Command::Kind::Append, batchId, std::move(lines), {}});
    }
    wake_.notify_one();
}

void SpoolWriter::Remove(const std::string& batchId) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({Command::Kind::Remove, batchId, {}, {}});
    }
    wake_.notify_one();
}

void SpoolWriter::Sync() {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({Command::Kind::Sync, {}, {}, {}});
    }
    wake_.notify_one();
}

void SpoolWriter::Recover(std::function<void(std::vector<SpooledBatch>)> found) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({Command::Kind::Recover, {}, {}, std::move(found)});
    }
    wake_.notify_one();
}

void SpoolWriter::Run() {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) Debug::LogError("Could not create the analytics spool " + directory_.string() + ": " + error.message());
    std::unique_lock lock(mutex_);
    for (;;) {
        // Refused appends are tried again once a second until the disk takes them.
        const auto ready = [this] { return stopping_ || !commands_.empty(); };
        if (syncDue_)
            wake_.wait_until(lock, lastSync_ + kSyncInterval, ready);
        else if (refused_.empty())
            wake_.wait(lock, ready);
        else
            wake_.wait_for(lock, std::chrono::seconds(1), ready);
        taken_.swap(commands_);
        const bool stopping = stopping_;
        lock.unlock();
        while (!refused_.empty()) {
            if (!WriteLines(refused_.front().batchId, refused_.front().text)) break;
            refused_.pop_front();
        }
        for (auto& command : taken_) Execute(command);
        taken_.clear();
        if (syncDue_ && std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval) SyncWritten();
        if (stopping) {
            if (!refused_.empty())
                Debug::LogError("Analytics events could not be written to " + directory_.string() +
                                " and are lost: the disk refused them");
            CloseFile();
            SyncWritten();
            return;
        }
        lock.lock();
    }
}

void SpoolWriter::Execute(Command& command) {
    switch (command.kind) {
        case Command::Kind::Append:
            // Once one append waits, later lines wait behind it so a file's lines keep their order.
            if (!refused_.empty() || !WriteLines(command.batchId, command.text)) refused_.push_back(std::move(command));
            break;
        case Command::Kind::Remove: {
            std::erase_if(refused_, [&](const Command& waiting) { return waiting.batchId == command.batchId; });
            // It goes: nothing in it needs to last.
            if (openBatch_ == command.batchId) {
                fileUnsynced_ = false;
                CloseFile();
            }
            for (std::size_t i = 0; i < closedCount_; ++i) {
                if (closedUnsynced_[i].batchId != command.batchId) continue;
                ::close(closedUnsynced_[i].descriptor);
                std::swap(closedUnsynced_[i], closedUnsynced_[--closedCount_]);
                break;
            }
            std::error_code error;
            std::filesystem::remove(directory_ / (command.batchId + kExtension), error);
            break;
        }
        case Command::Kind::Sync:
            if (std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval)
                SyncWritten();
            else
                syncDue_ = true;
            break;
        case Command::Kind::Recover:
            command.found(ReadBatches());
            break;
    }
}

bool SpoolWriter::WriteLines(const std::string& batchId, const std::string& text) {
    if (openBatch_ != batchId) {
        if (fileUnsynced_ && openFile_ >= 0) {
            // The slots are kept, with their strings' storage: no allocation once they exist.
            if (closedCount_ == closedUnsynced_.size()) closedUnsynced_.emplace_back();
            auto& closed = closedUnsynced_[closedCount_++];
            closed.batchId.assign(openBatch_);
            closed.descriptor = openFile_;
            openFile_ = -1;
            openBatch_.clear();
            fileUnsynced_ = false;
            if (closedCount_ >= kMostUnsyncedFiles) SyncWritten();
        }
        CloseFile();
        const auto path = directory_ / (batchId + kExtension);
        openFile_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (openFile_ < 0) {
            if (!reportedFailure_)
                Debug::LogError("Could not open the analytics spool file " + path.string() + ": " + std::strerror(errno));
            reportedFailure_ = true;
            return false;
        }
        openBatch_ = batchId;
        directoryUnsynced_ = true;  // synced with the file's lines, at the next Sync
    }
    const off_t before = ::lseek(openFile_, 0, SEEK_END);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(openFile_, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            if (!reportedFailure_)
                Debug::LogError("Could not write the analytics spool in " + directory_.string() + ": " +
                                std::strerror(errno) + "; the events wait in memory");
            reportedFailure_ = true;
            // A torn line would spoil the file: cut it back to its last whole line.
            if (before >= 0 && ::ftruncate(openFile_, before) != 0) CloseFile();
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    fileUnsynced_ = true;
    if (reportedFailure_) Debug::Log("The analytics spool in " + directory_.string() + " is written again");
    reportedFailure_ = false;
    return true;
}

void SpoolWriter::SyncWritten() {
    if (openFile_ >= 0 && std::exchange(fileUnsynced_, false)) ::fdatasync(openFile_);
    for (std::size_t i = 0; i < closedCount_; ++i) {
        ::fdatasync(closedUnsynced_[i].descriptor);
        ::close(closedUnsynced_[i].descriptor);
    }
    closedCount_ = 0;
    if (std::exchange(directoryUnsynced_, false)) SyncDirectory(directory_);
    syncDue_ = false;
    lastSync_ = std::chrono::steady_clock::now();
}

void SpoolWriter::CloseFile() {
    if (openFile_ < 0) return;
    if (std::exchange(fileUnsynced_, false)) ::fdatasync(openFile_);
    ::close(openFile_);
    openFile_ = -1;
    openBatch_.clear();
}

std::vector<SpooledBatch> SpoolWriter::ReadBatches() {
    struct Found {
        std::filesystem::file_time_type written;
        std::filesystem::path path;
    };
    std::vector<Found> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        if (!entry.is_regular_file(error) || entry.path().extension() != kExtension) continue;
        files.push_back({entry.last_write_time(error), entry.path()});
    }
    std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) {
        return a.written != b.written ? a.written < b.written : a.path < b.path;
    });
    std::vector<SpooledBatch> batches;
    for (const auto& file : files) {
        const auto text = ReadTextFile(file.path);
        if (!text) {
            Debug::LogError("Could not read the analytics spool file " + file.path.string());
            continue;
        }
        SpooledBatch batch{file.path.stem().string(), {}};
        std::size_t start = 0;
        // Only whole lines: a last line without its newline was being written when the
        // process ended.
        for (std::size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', start)) {
            if (end > start) batch.lines.push_back(text->substr(start, end - start));
            start = end + 1;
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

}  // namespace engine::analytics
