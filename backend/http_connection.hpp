// One connection of the transport, on a plain or a TLS stream: reads requests under the
// limits, hands them to the endpoints and writes their answers, until either side closes.
// Included only by the two sources that each instantiate one kind.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/core/flat_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <memory>

#include "backend/file_answer.hpp"
#include "backend/http_server_state.hpp"
#include "backend/proxy_header.hpp"
#include "backend/utc_time.hpp"

namespace backend::transport {

namespace beast = boost::beast;
namespace http = beast::http;

// An obsolete line folding (a header line that begins with a space or tab) in the header part
// of `bytes`, looked for from `from` on; the parser would otherwise join it to the line before.
inline bool HasFoldedLine(std::string_view bytes, std::size_t& from) {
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

template <class Stream>
class Connection final : public Closable, public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
    // TLS writes only the first buffer it is given per record; a flat stream hands it an
    // answer's header and body as one, so an answer is one record and one send.
    auto& Tls() { return stream_.next_layer(); }

public:
    Connection(HttpServer::Impl& server, Stream stream, std::string peer)
        : server_(server), stream_(std::move(stream)), peer_(std::move(peer)), client_(peer_) {}
    ~Connection() override {
        if (id_) server_.registry.Remove(*id_);
        server_.EndDrainWhenEmpty();
    }

    // One with no room is let go (and so closed), counted for the next summary.
    void Start() {
        id_ = server_.registry.Admit(server_.IsTrustedProxy(peer_) ? std::string() : peer_, this->weak_from_this());
        if (!id_) return;
        asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

    void CloseForRoom() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Drop(); });
    }

    // Chosen as idle on another thread: its request may have come in since (already read, or
    // waiting in the socket), and dropping it then would lose a request the client sent.
    void CloseIfStillIdle() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->phase_ != ConnectionPhase::Idle && self->phase_ != ConnectionPhase::Handshake) return;
            beast::error_code error;
            const bool waiting = self->buffer_.size() > 0 || self->Lowest().socket().available(error) > 0;
            if (!waiting || error) self->Drop();
        });
    }

private:
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
    const ServerLimits& Limits() const { return server_.settings.limits; }
    void Phase(ConnectionPhase phase) {
        phase_ = phase;
        server_.registry.SetPhase(*id_, phase);
    }

    void Begin() {
        if (server_.settings.proxyProtocol && server_.IsTrustedProxy(peer_)) return ReadProxyHeader();
        BeginStream();
    }

    // Before any TLS byte: exact reads, so the handshake finds its stream untouched.
    void ReadProxyHeader() {
        Phase(ConnectionPhase::Handshake);
        Lowest().expires_after(Limits().handshakeTimeout);
        proxyHeader_.resize(kProxyHeaderFixedBytes);
        asio::async_read(Lowest(), asio::buffer(proxyHeader_),
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->Drop();
                             const auto rest = ProxyHeaderRest(self->proxyHeader_);
                             if (!rest) return self->RefuseProxyHeader();
                             self->proxyHeader_.resize(kProxyHeaderFixedBytes + *rest);
                             asio::async_read(self->Lowest(),
                                              asio::buffer(self->proxyHeader_.data() + kProxyHeaderFixedBytes, *rest),
                                              [self](beast::error_code restError, std::size_t) {
                                                  if (restError) return self->Drop();
                                                  self->OnProxyHeader();
                                              });
                         });
    }

    void OnProxyHeader() {
        const auto client = ProxyHeaderClient(proxyHeader_);
        if (!client) return RefuseProxyHeader();
        proxyHeader_.clear();
        proxyHeader_.shrink_to_fit();
        if (!client->empty()) {
            client_ = *client;
            clientFromProxyHeader_ = true;
            if (client_ != peer_ && !server_.registry.Attribute(*id_, client_)) return Drop();
        }
        BeginStream();
    }

    void RefuseProxyHeader() {
        LogLine(NowUtc() + " " + peer_ + " is a trusted proxy but sent no valid PROXY protocol header; closed");
        Drop();
    }

    void BeginStream() {
        if constexpr (kTls) {
            Phase(ConnectionPhase::Handshake);
            Lowest().expires_after(Limits().handshakeTimeout);
            Tls().async_handshake(ssl::stream_base::server,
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
        // Behind a balancer that passes the connection through, the header is the client's own.
        if (!clientFromProxyHeader_) {
            const auto forwarded = header["X-Forwarded-For"];
            client_ = server_.ClientOf(peer_, std::string_view(forwarded.data(), forwarded.size()));
            if (client_ != peer_ && !server_.registry.Attribute(*id_, client_))
                return Refuse(429, "too many connections from this client");
        }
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
                    std::move(message.body()), std::string(message[http::field::cookie]), client_});
        request->range = std::string(message[http::field::range]);
        request->ifRange = std::string(message[http::field::if_range]);
        request->ifNoneMatch = std::string(message[http::field::if_none_match]);
        const bool close = !message.keep_alive();
        if (server_.immediate)
            if (auto answer = server_.immediate(*request)) return Answered(*request, std::move(*answer), close);
        asio::post(server_.workers, [self = this->shared_from_this(), request, close] {
            // Only the first answer goes out: a handler that fails after it has replied changes nothing.
            auto replied = std::make_shared<std::atomic<bool>>(false);
            const HttpServer::Reply reply = [self, request, close, replied](Answer answer) {
                if (replied->exchange(true)) return;
                asio::post(self->stream_.get_executor(), [self, request, answer = std::move(answer), close]() mutable {
                    self->Answered(*request, std::move(answer), close);
                });
            };
            try {
                self->server_.handler(*request, reply);
            } catch (const std::exception& error) {
                reply(ErrorAnswer(500, std::string("internal error: ") + error.what()));
            } catch (...) {
                reply(ErrorAnswer(500, "internal error"));
            }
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
            Tls().async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Drop(); });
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
    ConnectionPhase phase_ = ConnectionPhase::Idle;
    std::string proxyHeader_;
    bool clientFromProxyHeader_ = false;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

}  // namespace backend::transport
