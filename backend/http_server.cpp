#include "backend/http_server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <iostream>

#include "backend/utc_time.hpp"

namespace backend {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Printable, bounded: a request line may hold anything a client chose to send.
std::string ForLog(std::string_view text) {
    std::string clean;
    for (const char c : text.substr(0, 200)) clean += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 200) clean += "...";
    return clean;
}

void LogRequest(const std::string& peer, std::string_view method, std::string_view target, const Answer& answer) {
    std::string line = NowUtc() + " " + peer + " " + ForLog(method) + " " + ForLog(target) + " " +
                       std::to_string(answer.status) + " " + std::to_string(answer.body.size()) + " B";
    if (!answer.problem.empty()) line += " (" + ForLog(answer.problem) + ")";
    std::cerr << line << std::endl;
}

}  // namespace

struct HttpServer::Impl {
    ServerSettings settings;
    Handler handler;
    // Before the I/O context: connections still queued there count down as it goes.
    std::size_t open = 0;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::optional<ssl::context> tls;
    asio::signal_set signals{io};

    void Accept();
};

namespace {

template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    Connection(HttpServer::Impl& server, Stream stream, std::string peer)
        : server_(server), stream_(std::move(stream)), peer_(std::move(peer)) {
        ++server_.open;
    }
    ~Connection() { --server_.open; }

    void Start() {
        if constexpr (kTls) {
            Lowest().expires_after(server_.settings.limits.readTimeout);
            stream_.async_handshake(ssl::stream_base::server, [self =
                                                                   this->shared_from_this()](beast::error_code error) {
                if (error) {
                    std::cerr << "TLS handshake with " << self->peer_ << " failed: " << error.message() << std::endl;
                    return;
                }
                self->ReadHeader();
            });
        } else {
            ReadHeader();
        }
    }

private:
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    void ReadHeader() {
        const auto& limits = server_.settings.limits;
        parser_.emplace();
        parser_->header_limit(limits.headerBytes);
        parser_->body_limit(limits.bodyBytes);
        Lowest().expires_after(limits.idleTimeout);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
    }

    void OnHeader(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted)
            return Close();
        if (error == http::error::header_limit) return Refuse(431, "header too large");
        if (error == http::error::body_limit) return Refuse(413, "body too large");
        if (error) return Refuse(400, "malformed request: " + error.message());
        const auto& header = parser_->get();
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) >
            server_.settings.limits.headerFields)
            return Refuse(431, "too many header fields");
        if (const auto length = parser_->content_length(); length && *length > server_.settings.limits.bodyBytes)
            return Refuse(413, "body too large");
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            Lowest().expires_after(server_.settings.limits.readTimeout);
            http::async_write(stream_, *interim,
                              [self = this->shared_from_this(), interim](beast::error_code writeError, std::size_t) {
                                  if (writeError) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        Lowest().expires_after(server_.settings.limits.readTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error == http::error::body_limit) return self->Refuse(413, "body too large");
                             if (error == beast::error::timeout) return self->Close();
                             if (error) return self->Refuse(400, "malformed body: " + error.message());
                             self->Serve();
                         });
    }

    void Serve() {
        auto& message = parser_->get();
        Request request{std::string(message.method_string()), std::string(message.target()),
                        std::string(message[http::field::authorization]),
                        std::string(message[http::field::content_type]), std::move(message.body())};
        Answer answer;
        try {
            answer = server_.handler(request);
        } catch (const std::exception& error) {
            answer = ErrorAnswer(500, std::string("internal error: ") + error.what());
        }
        LogRequest(peer_, request.method, request.target, answer);
        Write(std::move(answer), !message.keep_alive(), request.method == "HEAD");
    }

    void Refuse(int status, std::string problem) {
        Answer answer = ErrorAnswer(status, std::move(problem));
        LogRequest(peer_, parser_ ? std::string(parser_->get().method_string()) : "-",
                   parser_ ? std::string(parser_->get().target()) : "-", answer);
        Write(std::move(answer), true, false);
    }

    void Write(Answer answer, bool close, bool headOnly) {
        response_ = {static_cast<http::status>(answer.status), 11};
        response_.set(http::field::server, "tarvo-backend");
        response_.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) response_.set(name, value);
        response_.body() = std::move(answer.body);
        response_.prepare_payload();
        if (headOnly) response_.body().clear();
        response_.keep_alive(!close);
        Lowest().expires_after(server_.settings.limits.readTimeout);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this(), close](beast::error_code error, std::size_t) {
                              if (error || close) return self->Close();
                              self->ReadHeader();
                          });
    }

    void Close() {
        if constexpr (kTls) {
            Lowest().expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                self->Lowest().socket().close(ignored);
            });
        } else {
            beast::error_code ignored;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    HttpServer::Impl& server_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

void HttpServer::Impl::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            beast::error_code ignored;
            const auto endpoint = socket.remote_endpoint(ignored);
            std::string peer = endpoint.address().to_string();
            if (open >= settings.limits.connections) {
                std::cerr << "refused a connection from " << peer << ": " << open << " already open" << std::endl;
                socket.close(ignored);
            } else if (tls) {
                std::make_shared<Connection<ssl::stream<beast::tcp_stream>>>(
                    *this, ssl::stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), std::move(peer))
                    ->Start();
            } else {
                std::make_shared<Connection<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)),
                                                                std::move(peer))
                    ->Start();
            }
        }
        Accept();
    });
}

HttpServer::HttpServer(ServerSettings settings, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    impl_->handler = std::move(handler);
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
    impl_->Accept();
}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::Run(bool stopOnSignals) {
    if (stopOnSignals) {
        impl_->signals.add(SIGINT);
        impl_->signals.add(SIGTERM);
        impl_->signals.async_wait([this](beast::error_code error, int) {
            if (!error) Stop();
        });
    }
    impl_->io.run();
}

void HttpServer::Stop() {
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->signals.cancel(ignored);
        impl_->io.stop();
    });
}

}  // namespace backend
