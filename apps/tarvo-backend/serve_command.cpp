// serve: the endpoints over HTTP(S) until SIGINT or SIGTERM.
#include <iostream>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/device_digest.hpp"
#include "backend/http_server.hpp"
#include "backend/service.hpp"

namespace tarvo_backend {
namespace {

struct ServeOptions {
    backend::ServerSettings server;
    std::vector<std::string> tls;
    std::string publicUrl;
};

// The address clients reach the service at: as given, or the listening one.
std::string PublicUrl(const ServeOptions& options, std::uint16_t port) {
    std::string url = options.publicUrl;
    if (url.empty())
        url = std::string(options.server.tls ? "https://" : "http://") + options.server.address + ":" +
              std::to_string(port);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void Serve(const CommandLine& commands, ServeOptions& options) {
    if (!options.tls.empty()) options.server.tls.emplace(options.tls[0], options.tls[1]);
    const auto storage = commands.OpenForWriting();
    // The service answers with its own addresses, so it needs the port before it serves.
    std::unique_ptr<backend::Service> service;
    backend::HttpServer http(options.server, [&](const backend::Request& request) { return service->Handle(request); });
    service = std::make_unique<backend::Service>(
        *storage,
        backend::ServiceSettings{PublicUrl(options, http.Port()), backend::LoadDeviceSalt(commands.DataDirectory())});
    std::cout << "tarvo-backend serving " << PublicUrl(options, http.Port()) << std::endl;
    http.Run(true);
}

}  // namespace

void AddServeCommand(CommandLine& commands) {
    auto options = std::make_shared<ServeOptions>();
    auto* serve = commands.app().add_subcommand("serve", "Serve the endpoints until SIGINT or SIGTERM");
    serve->add_option("--listen", options->server.address, "Address to listen on")->capture_default_str();
    serve->add_option("--port", options->server.port, "Port (0: any free port)")->capture_default_str();
    serve->add_option("--tls", options->tls, "Serve HTTPS with this certificate chain and key (PEM)")
        ->expected(2)
        ->check(kNotEmpty);
    serve->add_option("--public-url", options->publicUrl,
                      "Base address clients reach the service at (default: the listening one)");
    commands.Add(serve, [&commands, options] { Serve(commands, *options); });
}

}  // namespace tarvo_backend
