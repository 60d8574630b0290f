// Downloads to a file without holding the body in memory: it streams to PATH.part on the
// network thread, and only a whole answer (status below 400, every byte the server announced)
// is flushed and renamed onto PATH. A later download to the same PATH resumes the .part file
// with Range and If-Range; a server whose file changed answers it whole and it starts again.
// Nothing else is made: a missing directory is a failure. One download per PATH at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/async.hpp"
#include "engine/net/web_request.hpp"

namespace engine {

namespace net {
struct DownloadCounters;
}

struct DownloadProgress {
    std::uint64_t bytes = 0;             // in the file so far, a resumed part included
    std::optional<std::uint64_t> total;  // the whole file's length, once the server named it
};

class Download {
public:
    // A GET of `url` into `path`. `options` as for WebRequest, except that a download has no
    // deadline of its own unless it sets one (the stall limit still ends a dead transfer).
    // Another download to the same path still running fails this one at once.
    static Download Start(std::string url, std::filesystem::path path, WebRequestOptions options = {});

    bool isDone() const { return result_.IsDone(); }
    bool keepWaiting() const { return result_.keepWaiting(); }
    // None on success and while running.
    std::optional<std::string> error() const;
    long responseCode() const;
    DownloadProgress progress() const;
    // Completes (with the status, no body) once PATH holds the file, or fails with the error.
    const AsyncResult<WebResponse>& result() const { return result_; }
    // Stops a running download; what arrived stays in the .part file for a later resume.
    void Abort();

private:
    Download() = default;
    std::optional<WebRequest> request_;
    std::shared_ptr<net::DownloadCounters> counters_;
    AsyncResult<WebResponse> result_;
};

}  // namespace engine
