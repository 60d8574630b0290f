#include "backend/http_connection.hpp"

namespace backend::transport {

void ServePlain(HttpServer::Impl& server, tcp::socket socket, std::string peer) {
    std::make_shared<Connection<beast::tcp_stream>>(server, beast::tcp_stream(std::move(socket)), std::move(peer))
        ->Start();
}

}  // namespace backend::transport
