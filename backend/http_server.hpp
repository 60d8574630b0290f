// The service's HTTP(S) transport on Boost.Beast: keep-alive connections, explicit limits on
// every resource a client can make the service hold, and one log line per request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/service.hpp"

namespace backend {

struct ServerLimits {
    std::uint32_t headerBytes = 16 * 1024;
    std::size_t headerFields = 64;
    std::uint64_t bodyBytes = 1024 * 1024;  // a phone's installed-apps list alone can pass 8 KiB
    std::chrono::seconds idleTimeout{15};   // waiting for the next request's header
    std::chrono::seconds readTimeout{30};   // reading a request's body, writing its answer
    std::size_t connections = 256;
};

struct ServerSettings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;                                                      // 0: any free port
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls;  // certificate chain, key
    ServerLimits limits;
};

class HttpServer {
public:
    using Handler = std::function<Answer(const Request&)>;
    // Binds at once; throws std::runtime_error naming the address or the TLS file on failure.
    HttpServer(ServerSettings settings, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const;
    // Serves until Stop() (from any thread) or SIGINT/SIGTERM when `stopOnSignals`.
    void Run(bool stopOnSignals);
    void Stop();

    struct Impl;  // the transport's own state, opaque outside it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace backend
