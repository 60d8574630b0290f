// serve: the endpoints over HTTP(S) until SIGINT or SIGTERM, which drain it.
#include <iostream>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/clean_up.hpp"
#include "backend/content.hpp"
#include "backend/device_digest.hpp"
#include "backend/http_server.hpp"
#include "backend/service.hpp"

namespace tarvo_backend {
namespace {

struct ServeOptions {
    backend::ServerSettings server;
    std::vector<std::string> tls;
    std::string publicUrl;
    unsigned storageConnections = std::clamp(backend::UsableCores(), 2u, 8u);
    bool noJournal = false;
    int retentionDays = 90;
    long long drainSeconds = 10;
    backend::AnalyticsQuotas quotas;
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
    if (options.server.limits.connectionsPerClient > options.server.limits.connections)
        throw CommandError("--connections-per-client must not be above --connections");
    if (options.server.proxyProtocol && options.server.trustedProxies.empty())
        throw CommandError("--proxy-protocol needs the balancer's address as --trusted-proxy");
    options.server.limits.drainTimeout = std::chrono::seconds(options.drainSeconds);
    const auto storage = commands.OpenForWriting(options.storageConnections);
    options.server.workers = static_cast<unsigned>(storage->Connections());

    backend::ServiceSettings settings{"", backend::LoadDeviceSalt(commands.DataDirectory())};
    settings.journal = !options.noJournal;
    settings.quotas = options.quotas;
    settings.contentDirectory = backend::ContentDirectory(commands.DataDirectory());
    // The service answers with its own addresses, so it needs the port before it serves.
    std::unique_ptr<backend::Service> service;
    backend::HttpServer http(
        options.server,
        [&](const backend::Request& request, backend::HttpServer::Reply reply) { service->Handle(request, reply); },
        [&](const backend::Request& request) { return service->AnswerAtOnce(request); });
    settings.publicUrl = PublicUrl(options, http.Port());
    service = std::make_unique<backend::Service>(*storage, settings);
    const backend::PeriodicCleanUp cleanUp(*storage, std::chrono::hours(24 * options.retentionDays),
                                           std::chrono::minutes(60));
    std::cout << "tarvo-backend serving " << settings.publicUrl << std::endl;
    http.Run(true);
    std::cerr << "tarvo-backend stopped\n";
}

}  // namespace

void AddServeCommand(CommandLine& commands) {
    auto options = std::make_shared<ServeOptions>();
    auto& limits = options->server.limits;
    auto* serve =
        commands.app().add_subcommand("serve", "Serve the endpoints until SIGINT or SIGTERM (which drain it)");
    serve->add_option("--listen", options->server.address, "Address to listen on")->capture_default_str();
    serve->add_option("--port", options->server.port, "Port (0: any free port)")->capture_default_str();
    serve->add_option("--tls", options->tls, "Serve HTTPS with this certificate chain and key (PEM)")
        ->expected(2)
        ->check(kNotEmpty);
    serve->add_option("--public-url", options->publicUrl,
                      "Base address clients reach the service at (default: the listening one)");
    serve->add_option("--threads", options->server.ioThreads, "I/O threads (0: one per core it may run on)")
        ->check(CLI::Range(0u, 256u))
        ->capture_default_str();
    serve
        ->add_option("--storage-connections", options->storageConnections,
                     "Database connections, and threads for the endpoints' work")
        ->check(CLI::Range(1u, 64u))
        ->capture_default_str();
    serve->add_option("--connections", limits.connections, "Open connections at most")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
        ->capture_default_str();
    serve
        ->add_option("--connections-per-client", limits.connectionsPerClient,
                     "Open connections of one client at most (below --connections)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
        ->capture_default_str();
    serve
        ->add_option("--trusted-proxy", options->server.trustedProxies,
                     "A load balancer's address, whose X-Forwarded-For names the client (repeatable)")
        ->check(CLI::ValidIPV4 | CLI::Validator(
                                     [](const std::string& value) {
                                         return value.find(':') != std::string::npos ? ""
                                                                                     : "not an IPv4 or IPv6 address";
                                     },
                                     "IP"));
    serve->add_flag("--proxy-protocol", options->server.proxyProtocol,
                    "Connections from a --trusted-proxy begin with a PROXY protocol v2 header naming the client "
                    "(a balancer passing TLS through: HAProxy's send-proxy-v2)");
    serve->add_flag("--no-journal", options->noJournal,
                    "Keep no request journal (a load balancer's access log keeps the record)");
    serve
        ->add_option("--retention-days", options->retentionDays,
                     "Sessions, events and journal entries older than this are removed")
        ->check(CLI::Range(1, 36500))
        ->capture_default_str();
    serve
        ->add_option("--drain-seconds", options->drainSeconds,
                     "On SIGTERM or SIGINT, how long requests in flight may take to finish")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    auto quota = [&](const char* name, std::uint64_t& value, const char* what) {
        serve->add_option(name, value, what)
            ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40))
            ->capture_default_str();
    };
    quota("--session-quota-documents", options->quotas.perSession.count, "Analytics documents of one session per hour");
    quota("--session-quota-bytes", options->quotas.perSession.bytes, "Analytics bytes of one session per hour");
    quota("--device-quota-documents", options->quotas.perDevice.count,
          "Analytics sessions and documents of one device per day");
    quota("--device-quota-bytes", options->quotas.perDevice.bytes, "Analytics bytes of one device per day");
    commands.Add(serve, [&commands, options] { Serve(commands, *options); });
}

}  // namespace tarvo_backend
