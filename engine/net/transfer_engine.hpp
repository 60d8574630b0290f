// For the request facility only: the network thread that owns libcurl's multi handle. The
// main thread hands it transfers and cancellations and takes back finished transfers; no
// call here waits for the network.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/web_request.hpp"

namespace engine::net {

struct TransferSpec {
    std::uint64_t id = 0;
    std::string method;  // "GET", "HEAD" or "POST"
    std::string url;
    std::string body;
    WebRequestOptions options;
    std::shared_ptr<const std::filesystem::path> caBundle;  // none: the library's default trust store
};

struct FinishedTransfer {
    std::uint64_t id = 0;
    long status = 0;
    std::string body;
    std::string error;  // empty on success
};

class TransferEngine {
public:
    TransferEngine();
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    void Submit(TransferSpec spec);
    void Cancel(std::uint64_t id);
    // Moves the finished transfers into `out` (cleared first).
    void TakeFinished(std::vector<FinishedTransfer>& out);
    bool WaitForIdle(std::chrono::milliseconds limit);
    // Until a finished transfer waits to be taken or none is running.
    bool WaitForFinished(std::chrono::milliseconds limit);
    std::size_t Running() const;

private:
    struct Shared;
    void Run();
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace engine::net
