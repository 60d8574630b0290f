// The service's HTTP(S) transport on Boost.Beast: keep-alive connections on several I/O
// threads, the endpoints' work on a pool of its own, explicit limits on every resource a
// client can make the service hold, one log line per request, and a graceful drain.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/answer.hpp"

namespace backend {

// The cores this process may run on (its CPU affinity, as taskset or a container's cpuset
// sets it), at least 1.
unsigned UsableCores();

struct ServerLimits {
    std::uint32_t headerBytes = 16 * 1024;
    std::size_t headerFields = 64;
    std::uint64_t bodyBytes = 1024 * 1024;             // a phone's installed-apps list alone can pass 8 KiB
    std::chrono::milliseconds handshakeTimeout{5000};  // a TLS client's handshake
    std::chrono::milliseconds firstByteTimeout{5000};  // a new connection's first request
    std::chrono::milliseconds idleTimeout{15000};      // between requests on a kept-alive connection
    std::chrono::milliseconds headerTimeout{10000};    // from a request's first byte to its header's end
    std::chrono::milliseconds readTimeout{30000};      // reading a request's body, writing its answer
    std::size_t connections = 256;
    // Below `connections`, so one client cannot take them all.
    std::size_t connectionsPerClient = 64;
    // Refused connections are summed into one log line per interval.
    std::chrono::milliseconds refusalLogInterval{10000};
    // How long a drain waits for the requests in flight.
    std::chrono::milliseconds drainTimeout{10000};
};

struct ServerSettings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;                                                      // 0: any free port
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls;  // certificate chain, key
    ServerLimits limits;
    unsigned ioThreads = 0;  // 0: one per usable core
    unsigned workers = 4;    // the endpoints' pool: as many as the storage has connections
    // Peers whose X-Forwarded-For names the client (a load balancer); from anyone else it is
    // ignored.
    std::vector<std::string> trustedProxies;
    // Connections from a trusted proxy begin with a PROXY protocol version 2 header naming the
    // client (a balancer that passes TLS through); one without it is closed.
    bool proxyProtocol = false;
};

class HttpServer {
public:
    // Runs on the worker pool; may block on storage.
    using Handler = std::function<Answer(const Request&)>;
    // Takes the answer, once, from any thread.
    using Reply = std::function<void(Answer)>;
    // Runs on the worker pool and answers through `reply`, before it returns or later from
    // another thread of the pool: work that waits on other requests' (a shared commit) need not
    // hold a worker while it waits.
    using DeferredHandler = std::function<void(const Request&, Reply)>;
    // Runs on an I/O thread and must not block: an answer that needs nothing slow (liveness),
    // or none to hand the request to the Handler.
    using ImmediateHandler = std::function<std::optional<Answer>(const Request&)>;

    // Binds at once; throws std::runtime_error naming the address or the TLS file on failure.
    HttpServer(ServerSettings settings, Handler handler, ImmediateHandler immediate = {});
    HttpServer(ServerSettings settings, DeferredHandler handler, ImmediateHandler immediate = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const;
    // Serves on the I/O threads until Stop() or the end of a drain (Drain(), or SIGINT or
    // SIGTERM when `drainOnSignals`); returns when every thread has finished.
    void Run(bool drainOnSignals);
    // Stops at once, from any thread: connections are dropped.
    void Stop();
    // From any thread: stops accepting, answers what is in flight (and what arrives on an open
    // connection within a moment) with "Connection: close", then stops; after the drain
    // timeout whatever is left is dropped.
    void Drain();

    struct Impl;  // the transport's own state, opaque outside it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace backend
