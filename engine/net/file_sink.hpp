// For Download only: the sink that streams a body to PATH.part on the network thread and
// renames it onto PATH once the whole of it is there, resuming what an earlier transfer left.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/body_sink.hpp"

namespace engine::net {

// Written by the network thread, read by the main thread.
struct DownloadCounters {
    std::atomic<std::uint64_t> bytes{0};
    // kUnknown until the answer names its length.
    static constexpr std::uint64_t kUnknown = UINT64_MAX;
    std::atomic<std::uint64_t> total{kUnknown};
};

class FileSink final : public BodySink {
public:
    FileSink(std::string url, std::filesystem::path path, std::shared_ptr<DownloadCounters> counters);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    std::optional<std::string> Prepare(HttpHeaders& headers) override;
    void OnHeaderLine(std::string_view line) override;
    bool Write(const char* data, std::size_t size) override;
    std::string Finish(long status, std::string error) override;

private:
    struct Answer {
        long status = 0;
        std::optional<std::uint64_t> contentLength;
        // "Content-Range: bytes FIRST-LAST/TOTAL" (TOTAL none for "*"); FIRST none for "*/TOTAL".
        std::optional<std::uint64_t> rangeFirst;
        std::optional<std::uint64_t> rangeTotal;
        std::string etag;
        std::string lastModified;
    };
    bool Open();
    bool Begin();
    std::string Fail(std::string problem);
    std::string Complete();
    void Discard();

    std::string url_;
    std::filesystem::path path_;
    std::filesystem::path part_;
    std::shared_ptr<DownloadCounters> counters_;
    int file_ = -1;
    std::uint64_t resumeFrom_ = 0;  // the bytes asked to be skipped (Range), 0 for the whole
    std::uint64_t written_ = 0;     // the bytes in the .part file
    Answer answer_;
    bool begun_ = false;
    std::string problem_;  // why Write stopped the transfer
};

}  // namespace engine::net
