#include "backend/http_server.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <iostream>
#include <thread>

#include "backend/connection_registry.hpp"
#include "backend/file_answer.hpp"
#include "backend/utc_time.hpp"

namespace backend {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// How long an idle connection may still bring a request once a drain has begun: one already
// on its way when the drain started is answered rather than cut off.
constexpr std::chrono::milliseconds kDrainGrace{500};

// Printable, bounded: a request line may hold anything a client chose to send.
std::string ForLog(std::string_view text) {
    std::string clean;
    for (const char c : text.substr(0, 200)) clean += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 200) clean += "...";
    return clean;
}

// One write per line, so lines of several threads do not interleave.
void LogLine(const std::string& line) {
    const std::string withEnd = line + "\n";
    std::cerr.write(withEnd.data(), static_cast<std::streamsize>(withEnd.size()));
}

void LogRequest(const std::string& client, std::string_view method, std::string_view target, const Answer& answer) {
    std::string line = NowUtc() + " " + ForLog(client) + " " + ForLog(method) + " " + ForLog(target) + " " +
                       std::to_string(answer.status) + " " + std::to_string(answer.BodyBytes()) + " B";
    if (!answer.problem.empty()) line += " (" + ForLog(answer.problem) + ")";
    LogLine(line);
}

// An obsolete line folding (a header line that begins with a space or tab) in the header part
// of `bytes`, looked for from `from` on; the parser would otherwise join it to the line before.
bool HasFoldedLine(std::string_view bytes, std::size_t& from) {
    const auto end = bytes.find("\r\n\r\n");
    const auto header = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 2);
    for (auto at = header.find("\r\n", from); at != std::string_view::npos; at = header.find("\r\n", at + 2)) {
        if (at + 2 >= header.size()) {
            from = at;
            return false;
        }
        if (header[at + 2] == ' ' || header[at + 2] == '\t') return true;
    }
    from = header.size() >= 2 ? header.size() - 2 : 0;
    return false;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

struct HttpServer::Impl {
    ServerSettings settings;
    Handler handler;
    ImmediateHandler immediate;
    // Before the I/O context: connections still queued there leave the registry as it goes.
    ConnectionRegistry registry{settings.limits.connections, settings.limits.connectionsPerClient};
    std::optional<ssl::context> tls;
    asio::io_context io;
    asio::strand<asio::io_context::executor_type> acceptStrand{io.get_executor()};
    tcp::acceptor acceptor{acceptStrand};
    asio::signal_set signals{io};
    asio::steady_timer refusalTimer{io};
    asio::steady_timer drainTimer{io};
    std::atomic<bool> draining{false};
    // Set as the server goes: connections that end while the I/O context is destroyed post nothing.
    std::atomic<bool> gone{false};
    // Last: destroyed first, so no endpoint's work outlives what it answers through.
    asio::thread_pool workers;

    Impl(ServerSettings serverSettings, Handler blocking, ImmediateHandler quick)
        : settings(std::move(serverSettings)),
          handler(std::move(blocking)),
          immediate(std::move(quick)),
          workers(std::max(1u, settings.workers)) {}

    bool IsTrustedProxy(const std::string& peer) const {
        for (const auto& proxy : settings.trustedProxies)
            if (proxy == peer) return true;
        return false;
    }

    // The client as the service trusts it: the nearest address in X-Forwarded-For that is not
    // itself a trusted proxy, when the peer is one; otherwise the peer.
    std::string ClientOf(const std::string& peer, std::string_view forwarded) const {
        if (!IsTrustedProxy(peer) || forwarded.empty()) return peer;
        std::string client = peer;
        while (!forwarded.empty()) {
            const auto comma = forwarded.rfind(',');
            const std::string hop = Trimmed(comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1));
            forwarded = comma == std::string_view::npos ? std::string_view{} : forwarded.substr(0, comma);
            beast::error_code error;
            asio::ip::make_address(hop, error);
            if (error) break;
            client = hop;
            if (!IsTrustedProxy(hop)) break;
        }
        return client;
    }

    void Accept();
    void Admit(tcp::socket socket);
    void LogRefusals();
    void BeginDrain();
    void EndDrainWhenEmpty();
    void StopNow();
};

namespace {

template <class Stream>
class Connection final : public Closable, public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    Connection(HttpServer::Impl& server, Stream stream, std::string peer)
        : server_(server), stream_(std::move(stream)), peer_(std::move(peer)), client_(peer_) {}
    ~Connection() override {
        if (id_) server_.registry.Remove(*id_);
        server_.EndDrainWhenEmpty();
    }

    // False when there was no room for it.
    bool Start() {
        id_ = server_.registry.Admit(server_.IsTrustedProxy(peer_) ? std::string() : peer_, this->weak_from_this());
        if (!id_) return false;
        asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
        return true;
    }

    void CloseForRoom() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Drop(); });
    }

private:
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
    const ServerLimits& Limits() const { return server_.settings.limits; }
    void Phase(ConnectionPhase phase) { server_.registry.SetPhase(*id_, phase); }

    void Begin() {
        if constexpr (kTls) {
            Phase(ConnectionPhase::Handshake);
            Lowest().expires_after(Limits().handshakeTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (error) return self->Drop();
                                        self->WaitForRequest(self->Limits().firstByteTimeout);
                                    });
        } else {
            WaitForRequest(Limits().firstByteTimeout);
        }
    }

    void WaitForRequest(std::chrono::milliseconds timeout) {
        parser_.emplace();
        parser_->header_limit(Limits().headerBytes);
        parser_->body_limit(Limits().bodyBytes);
        scanned_ = 0;
        if (buffer_.size() > 0) return StartHeader();
        Phase(ConnectionPhase::Idle);
        if (server_.draining) timeout = std::min(timeout, kDrainGrace);
        Lowest().expires_after(timeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](beast::error_code error, std::size_t read) {
                                    if (error) return self->Close();
                                    self->buffer_.commit(read);
                                    self->StartHeader();
                                });
    }

    void StartHeader() {
        Phase(ConnectionPhase::Header);
        Lowest().expires_after(Limits().headerTimeout);
        ParseHeader();
    }

    void ParseHeader() {
        const auto bytes = buffer_.data();
        const std::string_view text(static_cast<const char*>(bytes.data()), bytes.size());
        if (HasFoldedLine(text, scanned_)) return Refuse(400, "folded header line");
        beast::error_code error;
        const auto used = parser_->put(bytes, error);
        buffer_.consume(used);
        if (error == http::error::need_more) {
            if (buffer_.size() >= Limits().headerBytes) return Refuse(431, "header too large");
            const std::size_t room = std::min<std::size_t>(4096, Limits().headerBytes + 1 - buffer_.size());
            stream_.async_read_some(buffer_.prepare(room),
                                    [self = this->shared_from_this()](beast::error_code readError, std::size_t read) {
                                        if (readError) return self->Close();
                                        self->buffer_.commit(read);
                                        self->ParseHeader();
                                    });
            return;
        }
        if (error == http::error::header_limit) return Refuse(431, "header too large");
        if (error == http::error::body_limit) return Refuse(413, "body too large");
        if (error) return Refuse(400, "malformed request: " + error.message());
        if (parser_->is_header_done()) return OnHeader();
        ParseHeader();
    }

    void OnHeader() {
        const auto& header = parser_->get();
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > Limits().headerFields)
            return Refuse(431, "too many header fields");
        if (const auto length = parser_->content_length(); length && *length > Limits().bodyBytes)
            return Refuse(413, "body too large");
        const auto forwarded = header["X-Forwarded-For"];
        client_ = server_.ClientOf(peer_, std::string_view(forwarded.data(), forwarded.size()));
        if (client_ != peer_ && !server_.registry.Attribute(*id_, client_))
            return Refuse(429, "too many connections from this client");
        Phase(ConnectionPhase::Body);
        Lowest().expires_after(Limits().readTimeout);
        if (beast::iequals(header[http::field::expect], "100-continue") && !parser_->is_done()) {
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *interim,
                              [self = this->shared_from_this(), interim](beast::error_code error, std::size_t) {
                                  if (error) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error == http::error::body_limit) return self->Refuse(413, "body too large");
                             if (error == beast::error::timeout || error == asio::error::operation_aborted)
                                 return self->Close();
                             if (error) return self->Refuse(400, "malformed body: " + error.message());
                             self->Serve();
                         });
    }

    void Serve() {
        Phase(ConnectionPhase::Busy);
        auto& message = parser_->get();
        auto request = std::make_shared<Request>(
            Request{std::string(message.method_string()), std::string(message.target()),
                    std::string(message[http::field::authorization]), std::string(message[http::field::content_type]),
                    std::move(message.body()), std::string(message[http::field::range]),
                    std::string(message[http::field::if_range]), std::string(message[http::field::if_none_match])});
        const bool close = !message.keep_alive();
        if (server_.immediate)
            if (auto answer = server_.immediate(*request)) return Answered(*request, std::move(*answer), close);
        asio::post(server_.workers, [self = this->shared_from_this(), request, close] {
            Answer answer;
            try {
                answer = self->server_.handler(*request);
            } catch (const std::exception& error) {
                answer = ErrorAnswer(500, std::string("internal error: ") + error.what());
            } catch (...) {
                answer = ErrorAnswer(500, "internal error");
            }
            asio::post(self->stream_.get_executor(), [self, request, answer = std::move(answer), close]() mutable {
                self->Answered(*request, std::move(answer), close);
            });
        });
    }

    void Answered(const Request& request, Answer answer, bool close) {
        LogRequest(client_, request.method, request.target, answer);
        Write(std::move(answer), close, request.method == "HEAD");
    }

    void Refuse(int status, std::string problem) {
        Answer answer = ErrorAnswer(status, std::move(problem));
        const bool known = parser_ && parser_->is_header_done();
        LogRequest(client_, known ? std::string(parser_->get().method_string()) : "-",
                   known ? std::string(parser_->get().target()) : "-", answer);
        Write(std::move(answer), true, false);
    }

    void Write(Answer answer, bool close, bool headOnly) {
        Phase(ConnectionPhase::Busy);
        close = close || server_.draining;
        if (answer.file && !headOnly) return WriteFile(std::move(answer), close);
        response_ = {static_cast<http::status>(answer.status), 11};
        response_.set(http::field::server, "tarvo-backend");
        response_.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) response_.set(name, value);
        response_.body() = std::move(answer.body);
        response_.prepare_payload();
        if (headOnly) response_.body().clear();
        if (headOnly && answer.file) response_.content_length(answer.file->length);
        response_.keep_alive(!close);
        Lowest().expires_after(Limits().readTimeout);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this(), close](beast::error_code error, std::size_t) {
                              if (error || close) return self->Close();
                              self->WaitForRequest(self->Limits().idleTimeout);
                          });
    }

    // Streamed from disk; the limit applies to each piece, so a slow client may take its time.
    void WriteFile(Answer answer, bool close) {
        auto response = std::make_shared<http::response<FilePartBody>>(static_cast<http::status>(answer.status), 11);
        response->set(http::field::server, "tarvo-backend");
        response->set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) response->set(name, value);
        response->body() = std::move(*answer.file);
        response->prepare_payload();
        response->keep_alive(!close);
        WriteFileAnswer(stream_, Lowest(), std::move(response), Limits().readTimeout,
                        [self = this->shared_from_this(), close](beast::error_code error) {
                            if (error || close) return self->Close();
                            self->WaitForRequest(self->Limits().idleTimeout);
                        });
    }

    // The polite end: TLS's close_notify, or TCP's end of stream after the last answer.
    void Close() {
        if (closing_) return;
        closing_ = true;
        Phase(ConnectionPhase::Idle);
        if constexpr (kTls) {
            Lowest().expires_after(std::chrono::seconds(1));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Drop(); });
        } else {
            beast::error_code ignored;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            // Closing with unread bytes would reset the connection, and the client could lose the
            // answer it is owed (a 413 while it still sends its body): read on for a moment.
            Lowest().expires_after(std::chrono::seconds(1));
            Discard(Limits().bodyBytes + Limits().headerBytes);
        }
    }

    void Discard(std::size_t budget) {
        buffer_.consume(buffer_.size());
        Lowest().async_read_some(buffer_.prepare(16384),
                                 [self = this->shared_from_this(), budget](beast::error_code error, std::size_t read) {
                                     if (error || read >= budget) return self->Drop();
                                     self->Discard(budget - read);
                                 });
    }

    // At once: whatever is pending ends with an error and lets go of the connection.
    void Drop() {
        closing_ = true;
        beast::error_code ignored;
        Lowest().socket().close(ignored);
    }

    HttpServer::Impl& server_;
    Stream stream_;
    std::string peer_;
    std::string client_;
    std::optional<ConnectionRegistry::Id> id_;
    beast::flat_buffer buffer_;
    std::size_t scanned_ = 0;
    bool closing_ = false;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

void HttpServer::Impl::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || draining) return;
        if (!error) Admit(std::move(socket));
        Accept();
    });
}

void HttpServer::Impl::Admit(tcp::socket socket) {
    beast::error_code ignored;
    const auto endpoint = socket.remote_endpoint(ignored);
    std::string peer = endpoint.address().to_string();
    bool admitted;
    if (tls) {
        admitted =
            std::make_shared<Connection<ssl::stream<beast::tcp_stream>>>(
                *this, ssl::stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), std::move(peer))
                ->Start();
    } else {
        admitted = std::make_shared<Connection<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)),
                                                                   std::move(peer))
                       ->Start();
    }
    (void)admitted;  // a refused one is closed as it goes, and counted for the next summary
}

void HttpServer::Impl::LogRefusals() {
    refusalTimer.expires_after(settings.limits.refusalLogInterval);
    refusalTimer.async_wait([this](beast::error_code error) {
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
        beast::error_code ignored;
        acceptor.cancel(ignored);
        // Connections the system already took for us: their clients count them as accepted.
        acceptor.non_blocking(true, ignored);
        for (;;) {
            beast::error_code error;
            tcp::socket socket(asio::make_strand(io));
            acceptor.accept(socket, error);
            if (error) break;
            Admit(std::move(socket));
        }
        acceptor.close(ignored);
        signals.cancel(ignored);
        drainTimer.expires_after(kDrainGrace);
        drainTimer.async_wait([this](beast::error_code error) {
            if (error) return;
            for (const auto& idle : registry.InPhases({ConnectionPhase::Idle, ConnectionPhase::Handshake}))
                idle->CloseForRoom();
            EndDrainWhenEmpty();
            drainTimer.expires_after(settings.limits.drainTimeout - kDrainGrace);
            drainTimer.async_wait([this](beast::error_code late) {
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
        beast::error_code ignored;
        acceptor.close(ignored);
        signals.cancel(ignored);
        refusalTimer.cancel();
        drainTimer.cancel();
        io.stop();
    });
}

HttpServer::HttpServer(ServerSettings settings, Handler handler, ImmediateHandler immediate)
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
    beast::error_code error;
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
    beast::error_code error;
    return impl_->acceptor.local_endpoint(error).port();
}

void HttpServer::Run(bool drainOnSignals) {
    if (drainOnSignals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](beast::error_code error, int) {
            if (!error) Drain();
        });
    }
    const unsigned threads =
        impl_->settings.ioThreads ? impl_->settings.ioThreads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> others;
    for (unsigned i = 1; i < threads; ++i) others.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (auto& thread : others) thread.join();
}

void HttpServer::Stop() { impl_->StopNow(); }

void HttpServer::Drain() { impl_->BeginDrain(); }

}  // namespace backend
