#include "backend/http_server.hpp"

#include <sched.h>

#include <iostream>
#include <thread>

#include "backend/http_server_state.hpp"
#include "backend/utc_time.hpp"

namespace backend {

namespace transport {

namespace {

// Printable, bounded: a request line may hold anything a client chose to send.
void AppendForLog(std::string& line, std::string_view text) {
    for (const char c : text.substr(0, 200)) line += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 200) line += "...";
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

void LogLine(const std::string& line) {
    const std::string withEnd = line + "\n";
    std::cerr.write(withEnd.data(), static_cast<std::streamsize>(withEnd.size()));
}

void LogRequest(const std::string& client, std::string_view method, std::string_view target, const Answer& answer) {
    // One line per request: built in place, without the temporaries of a chain of concatenations.
    std::string line;
    line.reserve(96 + target.size());
    line.append(NowUtc()).append(1, ' ');
    AppendForLog(line, client);
    line.append(1, ' ');
    AppendForLog(line, method);
    line.append(1, ' ');
    AppendForLog(line, target);
    line.append(1, ' ').append(std::to_string(answer.status)).append(1, ' ');
    line.append(std::to_string(answer.BodyBytes())).append(" B");
    if (!answer.problem.empty()) {
        line.append(" (");
        AppendForLog(line, answer.problem);
        line.append(1, ')');
    }
    line.append(1, '\n');
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace transport

using namespace transport;

unsigned UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
    return std::max(1u, std::thread::hardware_concurrency());
}
using error_code = boost::system::error_code;

HttpServer::Impl::Impl(ServerSettings serverSettings, DeferredHandler work, ImmediateHandler quick)
    : settings(std::move(serverSettings)),
      handler(std::move(work)),
      immediate(std::move(quick)),
      threads(settings.ioThreads ? settings.ioThreads : UsableCores()),
      workers(std::max(1u, settings.workers)) {}

transport::asio::any_io_executor HttpServer::Impl::ConnectionExecutor() {
    // One thread runs one handler at a time already: a strand per connection would only add
    // its queue and lock to every step.
    if (threads == 1) return io.get_executor();
    return asio::make_strand(io);
}

bool HttpServer::Impl::IsTrustedProxy(const std::string& peer) const {
    for (const auto& proxy : settings.trustedProxies)
        if (proxy == peer) return true;
    return false;
}

std::string HttpServer::Impl::ClientOf(const std::string& peer, std::string_view forwarded) const {
    if (!IsTrustedProxy(peer) || forwarded.empty()) return peer;
    std::string client = peer;
    while (!forwarded.empty()) {
        const auto comma = forwarded.rfind(',');
        const std::string hop = Trimmed(comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1));
        forwarded = comma == std::string_view::npos ? std::string_view{} : forwarded.substr(0, comma);
        error_code error;
        asio::ip::make_address(hop, error);
        if (error) break;
        client = hop;
        if (!IsTrustedProxy(hop)) break;
    }
    return client;
}

void HttpServer::Impl::Accept() {
    acceptor.async_accept(ConnectionExecutor(), [this](error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || draining) return;
        if (!error) Admit(std::move(socket));
        Accept();
    });
}

void HttpServer::Impl::Admit(tcp::socket socket) {
    error_code ignored;
    std::string peer = socket.remote_endpoint(ignored).address().to_string();
    if (tls)
        ServeTls(*this, std::move(socket), std::move(peer));
    else
        ServePlain(*this, std::move(socket), std::move(peer));
}

void HttpServer::Impl::LogRefusals() {
    refusalTimer.expires_after(settings.limits.refusalLogInterval);
    refusalTimer.async_wait([this](error_code error) {
        if (error) return;
        const auto tally = registry.TakeTally();
        if (tally.refused || tally.closed) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings.limits.refusalLogInterval);
            LogLine(NowUtc() + " connections in the last " + std::to_string(seconds.count()) + " s: refused " +
                    std::to_string(tally.refused) + ", closed " + std::to_string(tally.closed) +
                    " waiting ones to make room (at most " + std::to_string(settings.limits.connections) + " open, " +
                    std::to_string(settings.limits.connectionsPerClient) + " per client)");
        }
        LogRefusals();
    });
}

void HttpServer::Impl::BeginDrain() {
    asio::dispatch(acceptStrand, [this] {
        if (draining.exchange(true)) return;
        LogLine(NowUtc() + " draining: no new connections; answering what is in flight");
        error_code ignored;
        acceptor.cancel(ignored);
        // Connections the system already took for us: their clients count them as accepted.
        acceptor.non_blocking(true, ignored);
        for (;;) {
            error_code error;
            tcp::socket socket(ConnectionExecutor());
            acceptor.accept(socket, error);
            if (error) break;
            Admit(std::move(socket));
        }
        acceptor.close(ignored);
        signals.cancel(ignored);
        drainTimer.expires_after(kDrainGrace);
        drainTimer.async_wait([this](error_code error) {
            if (error) return;
            for (const auto& idle : registry.InPhases({ConnectionPhase::Idle, ConnectionPhase::Handshake}))
                idle->CloseIfStillIdle();
            EndDrainWhenEmpty();
            drainTimer.expires_after(settings.limits.drainTimeout - kDrainGrace);
            drainTimer.async_wait([this](error_code late) {
                if (late) return;
                LogLine(NowUtc() + " drain: " + std::to_string(registry.Open()) +
                        " connections still open at the time limit are dropped");
                StopNow();
            });
        });
    });
}

void HttpServer::Impl::EndDrainWhenEmpty() {
    if (draining && !gone && registry.Open() == 0) asio::post(io, [this] { StopNow(); });
}

void HttpServer::Impl::StopNow() {
    asio::dispatch(acceptStrand, [this] {
        error_code ignored;
        acceptor.close(ignored);
        signals.cancel(ignored);
        refusalTimer.cancel();
        drainTimer.cancel();
        io.stop();
    });
}

HttpServer::HttpServer(ServerSettings settings, Handler handler, ImmediateHandler immediate)
    : HttpServer(std::move(settings),
                 DeferredHandler(
                     [handler = std::move(handler)](const Request& request, Reply reply) { reply(handler(request)); }),
                 std::move(immediate)) {}

HttpServer::HttpServer(ServerSettings settings, DeferredHandler handler, ImmediateHandler immediate)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handler), std::move(immediate))) {
    const auto& config = impl_->settings;
    if (config.tls) {
        try {
            impl_->tls.emplace(ssl::context::tls_server);
            impl_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                    ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            impl_->tls->use_certificate_chain_file(config.tls->first.string());
            impl_->tls->use_private_key_file(config.tls->second.string(), ssl::context::pem);
        } catch (const boost::system::system_error& error) {
            throw std::runtime_error("cannot use the TLS files " + config.tls->first.string() + " and " +
                                     config.tls->second.string() + ": " + error.code().message());
        }
    }
    error_code error;
    const auto address = asio::ip::make_address(config.address, error);
    if (error) throw std::runtime_error("not an address: " + config.address);
    const tcp::endpoint endpoint(address, config.port);
    impl_->acceptor.open(endpoint.protocol(), error);
    if (!error) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl_->acceptor.bind(endpoint, error);
    if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + config.address + ":" + std::to_string(config.port) + ": " +
                                 error.message());
    asio::dispatch(impl_->acceptStrand, [impl = impl_.get()] { impl->Accept(); });
    impl_->LogRefusals();
}

HttpServer::~HttpServer() {
    impl_->gone = true;
    // The endpoints' work in flight finishes before the connections it answers go.
    impl_->workers.join();
}

std::uint16_t HttpServer::Port() const {
    error_code error;
    return impl_->acceptor.local_endpoint(error).port();
}

void HttpServer::Run(bool drainOnSignals) {
    if (drainOnSignals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](error_code error, int) {
            if (!error) Drain();
        });
    }
    std::vector<std::thread> others;
    for (unsigned i = 1; i < impl_->threads; ++i) others.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& thread : others) thread.join();
}

void HttpServer::Stop() { impl_->StopNow(); }

void HttpServer::Drain() { impl_->BeginDrain(); }

}  // namespace backend
