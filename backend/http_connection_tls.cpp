#include "backend/http_connection.hpp"

namespace backend::transport {

void ServeTls(HttpServer::Impl& server, tcp::socket socket, std::string peer) {
    using Stream = beast::flat_stream<ssl::stream<beast::tcp_stream>>;
    std::make_shared<Connection<Stream>>(server, Stream(beast::tcp_stream(std::move(socket)), *server.tls),
                                         std::move(peer))
        ->Start();
}

}  // namespace backend::transport
