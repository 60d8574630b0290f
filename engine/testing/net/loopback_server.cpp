#include "engine/testing/net/loopback_server.hpp"

#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <mutex>
#include <sstream>
#include <set>
#include <thread>

namespace engine::testing {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

std::atomic<std::size_t> g_heldAnswers{0};

// Counts an answer as held for as long as it lives.
struct Holding {
    Holding() { ++g_heldAnswers; }
    ~Holding() { --g_heldAnswers; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
};

}  // namespace

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return std::nullopt;
}

struct LoopbackServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> tls;
    mutable std::mutex lock;
    int stopSignal = eventfd(0, EFD_CLOEXEC);  // readable once the server stops
    bool stopping = false;
    std::function<ScriptedAnswer(const ReceivedRequest&)> script = [](const ReceivedRequest&) {
        return ScriptedAnswer{};
    };
    std::vector<ReceivedRequest> requests;
    std::set<int> openSockets;
    std::vector<std::thread> connections;
    std::thread acceptThread;

    // Waits `delay`, or until the server stops; answers whether it is still running.
    // Waits `delay` before a held answer goes on; false once the server stops or the client
    // gives up on the answer, which it shows by closing the connection (its request is in, so
    // nothing else arrives), so a held answer counts only while someone waits for it.
    bool Hold(tcp::socket& socket, std::chrono::milliseconds delay) {
        const auto end = std::chrono::steady_clock::now() + delay;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            pollfd watched[] = {{socket.native_handle(), POLLIN | POLLRDHUP, 0}, {stopSignal, POLLIN, 0}};
            const int ready = ::poll(watched, 2, static_cast<int>(std::min<long>(left.count(), 60'000)));
            if (ready > 0) return false;
        }
    }

    void AcceptLoop() {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket(io);
            acceptor.accept(socket, error);
            std::lock_guard guard(lock);
            // Checked under the lock that the destructor holds while it sets the flag and walks
            // openSockets, so a late connection is either in that set or dropped here.
            if (stopping || error) return;
            openSockets.insert(socket.native_handle());
            connections.emplace_back([this, socket = std::move(socket)]() mutable { Serve(std::move(socket)); });
        }
    }

    void Serve(tcp::socket socket) {
        const int descriptor = socket.native_handle();
        boost::system::error_code error;
        if (tls) {
            asio::ssl::stream<tcp::socket&> stream(socket, *tls);
            stream.handshake(asio::ssl::stream_base::server, error);
            if (!error) Converse(stream, socket);
        } else {
            Converse(socket, socket);
        }
        std::lock_guard guard(lock);
        openSockets.erase(descriptor);
    }

    template <class Stream>
    void Converse(Stream& stream, tcp::socket& socket) {
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            boost::system::error_code error;
            http::read(stream, buffer, request, error);
            if (error) return;
            ReceivedRequest received{
                std::string(request.method_string()), std::string(request.target()), {}, request.body()};
            for (const auto& field : request) received.headers.emplace_back(field.name_string(), field.value());
            std::function<ScriptedAnswer(const ReceivedRequest&)> answerFor;
            {
                std::lock_guard guard(lock);
                requests.push_back(received);
                answerFor = script;
            }
            const ScriptedAnswer answer = answerFor(received);
            std::optional<Holding> held;
            if (answer.hang || answer.delayBeforeFirstByte.count() > 0 || answer.dripEvery.count() > 0) held.emplace();
            if (answer.hang) {
                Hold(socket, std::chrono::hours(1));
                return;
            }
            if (answer.delayBeforeFirstByte.count() > 0 && !Hold(socket, answer.delayBeforeFirstByte)) return;
            if (answer.raw) {
                asio::write(stream, asio::buffer(*answer.raw), error);
                return;
            }
            http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
            for (const auto& [name, value] : answer.headers) response.set(name, value);
            response.keep_alive(request.keep_alive());
            response.content_length(answer.body.size());
            if (answer.resetMidBody) {
                http::response_serializer<http::string_body> serializer(response);
                http::write_header(stream, serializer, error);
                asio::write(stream, asio::buffer(answer.body.data(), answer.body.size() / 2), error);
                socket.set_option(asio::socket_base::linger(true, 0), error);
                socket.close(error);
                return;
            }
            if (request.method() != http::verb::head) response.body() = answer.body;
            if (answer.dripEvery.count() > 0) {
                std::ostringstream whole;
                whole << response;
                const std::string bytes = whole.str();
                for (std::size_t sent = 0; sent < bytes.size() && !error; sent += answer.dripBytes) {
                    if (sent > 0 && !Hold(socket, answer.dripEvery)) return;
                    asio::write(stream, asio::buffer(bytes.data() + sent, std::min(answer.dripBytes, bytes.size() - sent)),
                                error);
                }
                if (error || !request.keep_alive()) return;
                continue;
            }
            http::response_serializer<http::string_body> serializer(response);
            if (request.method() == http::verb::head) {
                http::write_header(stream, serializer, error);
            } else {
                http::write(stream, serializer, error);
            }
            if (error || !request.keep_alive()) return;
        }
    }
};

LoopbackServer::LoopbackServer(std::optional<CertificateFiles> tls) : impl_(std::make_unique<Impl>()) {
    if (tls) {
        impl_->tls.emplace(asio::ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(tls->certificate.string());
        impl_->tls->use_private_key_file(tls->key.string(), asio::ssl::context::pem);
    }
    // Port 0 lets the system pick a free port; port() reads the choice back from the bound
    // acceptor.
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(loopback.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(loopback);
    impl_->acceptor.listen();
    // Started last: the connection threads read tls without the lock, and a throw from the setup
    // above leaves no thread to join.
    impl_->acceptThread = std::thread([impl = impl_.get()] { impl->AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->stopping = true;
        // Shutting the sockets down wakes the threads blocked on them.
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        for (const int descriptor : impl_->openSockets) ::shutdown(descriptor, SHUT_RDWR);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(impl_->stopSignal, &one, sizeof one);
    impl_->acceptThread.join();
    for (auto& connection : impl_->connections) connection.join();
    ::close(impl_->stopSignal);
}

void LoopbackServer::ServeOnlyTls10() {
    std::lock_guard guard(impl_->lock);
    SSL_CTX* context = impl_->tls.value().native_handle();
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
}

void LoopbackServer::Answer(ScriptedAnswer answer) {
    Answer([answer](const ReceivedRequest&) { return answer; });
}

void LoopbackServer::Answer(std::function<ScriptedAnswer(const ReceivedRequest&)> script) {
    std::lock_guard guard(impl_->lock);
    impl_->script = std::move(script);
}

std::size_t LoopbackServer::HeldAnswers() { return g_heldAnswers.load(); }

unsigned short LoopbackServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackServer::Url(std::string_view path) const {
    return std::string(impl_->tls ? "https" : "http") + "://localhost:" + std::to_string(port()) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::Requests() const {
    std::lock_guard guard(impl_->lock);
    return impl_->requests;
}

std::size_t LoopbackServer::ConnectionsAccepted() const {
    std::lock_guard guard(impl_->lock);
    return impl_->connections.size();
}

}  // namespace engine::testing
