// The transport's own state, shared by its sources only: the server, and the two kinds of
// connection (plain and TLS), each compiled on its own so no one source instantiates both.
#pragma once

#include <atomic>
#include <chrono>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "backend/answer.hpp"
#include "backend/connection_registry.hpp"
#include "backend/http_server.hpp"

namespace backend {

namespace transport {
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// How long an idle connection may still bring a request once a drain has begun: one already
// on its way when the drain started is answered rather than cut off.
constexpr std::chrono::milliseconds kDrainGrace{500};

// One write per line, so lines of several threads do not interleave.
void LogLine(const std::string& line);
void LogRequest(const std::string& client, std::string_view method, std::string_view target, const Answer& answer);
}  // namespace transport

struct HttpServer::Impl {
    ServerSettings settings;
    DeferredHandler handler;
    ImmediateHandler immediate;
    unsigned threads;  // I/O threads
    // Before the I/O context: connections still queued there leave the registry as it goes.
    ConnectionRegistry registry{settings.limits.connections, settings.limits.connectionsPerClient};
    std::optional<transport::ssl::context> tls;
    transport::asio::io_context io;
    transport::asio::strand<transport::asio::io_context::executor_type> acceptStrand{io.get_executor()};
    transport::tcp::acceptor acceptor{acceptStrand};
    transport::asio::signal_set signals{io};
    transport::asio::steady_timer refusalTimer{io};
    transport::asio::steady_timer drainTimer{io};
    std::atomic<bool> draining{false};
    // Set as the server goes: connections that end while the I/O context is destroyed post nothing.
    std::atomic<bool> gone{false};
    // Last: destroyed first, so no endpoint's work outlives what it answers through.
    transport::asio::thread_pool workers;

    Impl(ServerSettings serverSettings, DeferredHandler work, ImmediateHandler quick);

    bool IsTrustedProxy(const std::string& peer) const;
    // The client as the service trusts it: the nearest address in X-Forwarded-For that is not
    // itself a trusted proxy, when the peer is one; otherwise the peer.
    std::string ClientOf(const std::string& peer, std::string_view forwarded) const;

    // Where a new connection's handlers run: a strand of its own when several threads serve.
    transport::asio::any_io_executor ConnectionExecutor();
    void Accept();
    void Admit(transport::tcp::socket socket);
    void LogRefusals();
    void BeginDrain();
    void EndDrainWhenEmpty();
    void StopNow();
};

namespace transport {
// Each starts serving one accepted connection; a refused one (no room) is closed as it goes.
void ServePlain(HttpServer::Impl& server, tcp::socket socket, std::string peer);
void ServeTls(HttpServer::Impl& server, tcp::socket socket, std::string peer);
}  // namespace transport

}  // namespace backend
