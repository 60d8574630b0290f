// Requests the backend receives, as bytes on the wire: the HTTP head and its fields under the
// service's limits, then every endpoint's own reading (forms, query, bearer token, JSON).
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>

#include "backend/console/console.hpp"
#include "backend/content.hpp"
#include "backend/http_server.hpp"
#include "backend/service.hpp"
#include "backend/storage.hpp"
#include "backend/tokens.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<backend::Storage> storage = backend::OpenSqliteStorage(fuzz::ScratchDirectory() / "backend");
    static backend::Service service(*storage, [] {
        backend::ServiceSettings settings{"https://127.0.0.1:8443", "fuzz-device-salt"};
        settings.contentDirectory = backend::ContentDirectory(fuzz::ScratchDirectory() / "backend");
        std::filesystem::create_directories(settings.contentDirectory);
        std::ofstream(settings.contentDirectory / "clip.mp4") << "0123456789abcdefghij";
        return settings;
    }());
    static const backend::ServerLimits limits;
    // A console login of its own, so the pages and forms behind it are reached too: a request
    // without a Cookie carries this one, and its form token is in the dictionary.
    static const std::string consoleCookie = [] {
        const std::string secret(64, '0');
        const auto id = storage->AddConsoleToken(backend::HashToken("fuzz-console-token"));
        storage->OpenConsoleSession(backend::HashToken(secret), id,
                                    std::chrono::system_clock::now() + std::chrono::hours(24 * 365));
        return std::string(backend::console::kCookieName) + "=" + secret;
    }();

    http::request_parser<http::string_body> parser;
    parser.header_limit(limits.headerBytes);
    parser.body_limit(limits.bodyBytes);
    parser.eager(true);
    boost::system::error_code error;
    std::size_t used = 0;
    while (used < size && !parser.is_done()) {
        const std::size_t taken = parser.put(boost::asio::buffer(data + used, size - used), error);
        if (error == http::error::need_more) break;
        if (error) return 0;
        used += taken;
        if (taken == 0) break;
    }
    if (!parser.is_done()) {
        parser.put_eof(error);
        if (error || !parser.is_done()) return 0;
    }
    auto& message = parser.get();
    if (static_cast<std::size_t>(std::distance(message.begin(), message.end())) > limits.headerFields) return 0;
    const auto cookie = message.find(http::field::cookie);
    backend::Request request{std::string(message.method_string()),
                             std::string(message.target()),
                             std::string(message[http::field::authorization]),
                             std::string(message[http::field::content_type]),
                             std::move(message.body()),
                             cookie == message.end() ? consoleCookie : std::string(cookie->value()),
                             "127.0.0.1"};
    request.range = std::string(message[http::field::range]);
    request.ifRange = std::string(message[http::field::if_range]);
    request.ifNoneMatch = std::string(message[http::field::if_none_match]);
    service.Handle(request);
    return 0;
}
