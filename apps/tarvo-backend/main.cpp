// tarvo-backend: the backend service a studio runs for its games, and the commands that set
// what the games receive. See backend/README.md.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/tarvo-backend/analytics_command.hpp"
#include "backend/device_digest.hpp"
#include "backend/http_server.hpp"
#include "backend/service.hpp"
#include "backend/storage.hpp"
#include "backend/tokens.hpp"

namespace {

std::filesystem::path DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "tarvo-backend";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "tarvo-backend";
    return "tarvo-backend-data";
}

nlohmann::json ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    auto document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) throw std::runtime_error(file.string() + " is not JSON");
    if (!document.is_object()) throw std::runtime_error(file.string() + " does not hold a JSON object");
    return document;
}

backend::ConfigKind KindOf(const std::string& name) {
    const auto kind = backend::ConfigKindFromName(name);
    if (!kind) throw std::runtime_error("unknown kind " + name + " (preconfig, ads, house-ads, editor)");
    return *kind;
}

void PrintJournal(const backend::JournalEntry& entry) {
    nlohmann::json line{{"time", entry.time},     {"method", entry.method}, {"target", entry.target},
                        {"status", entry.status}, {"fields", entry.fields}, {"device_id", entry.deviceId},
                        {"user_id", entry.userId}};
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"tarvo-backend: the backend service of the Tarvo SDK"};
    cli.require_subcommand(1);
    cli.fallthrough();
    std::filesystem::path dataDirectory = DefaultDataDirectory();
    cli.add_option("--data-dir", dataDirectory, "Where the service keeps its database")->capture_default_str();

    auto* serve = cli.add_subcommand("serve", "Serve the endpoints until SIGINT or SIGTERM");
    backend::ServerSettings server;
    std::vector<std::string> tls;
    std::string publicUrl;
    serve->add_option("--listen", server.address, "Address to listen on")->capture_default_str();
    serve->add_option("--port", server.port, "Port (0: any free port)")->capture_default_str();
    serve->add_option("--tls", tls, "Serve HTTPS with this certificate chain and key (PEM)")->expected(2);
    serve->add_option("--public-url", publicUrl,
                      "Base address clients reach the service at (default: the listening one)");

    auto* config = cli.add_subcommand("config", "Set or show what an application receives");
    config->require_subcommand(1);
    std::string package, platform = "Google_PlayStore", kind;
    std::filesystem::path documentFile;
    auto appOptions = [&](CLI::App* command) {
        command->add_option("--package", package, "Package identifier")->required();
        command->add_option("--platform", platform, "Store platform name")->capture_default_str();
        command->add_option("--kind", kind, "preconfig, ads, house-ads or editor")->required();
    };
    auto* configSet = config->add_subcommand("set", "Lay a JSON object over the answers of one kind");
    appOptions(configSet);
    configSet->add_option("FILE", documentFile, "JSON file")->required();
    auto* configShow = config->add_subcommand("show", "Print the answer of one kind");
    appOptions(configShow);

    auto* token = cli.add_subcommand("token", "API tokens for the editor configuration");
    token->require_subcommand(1);
    auto* tokenCreate = token->add_subcommand("create", "Create a token and print it once");
    tokenCreate->add_option("--package", package, "Only for this application (default: every one)");

    auto* events = cli.add_subcommand("events", "Print a session's event documents, one JSON line each");
    std::string session;
    events->add_option("--session", session, "Session identifier")->required();

    auto* requests = cli.add_subcommand("requests", "Print recent requests, one JSON line each");
    int last = 10;
    requests->add_option("--last", last, "How many")->check(CLI::Range(1, 10000))->capture_default_str();

    const AnalyticsCommand analytics(cli);

    CLI11_PARSE(cli, argc, argv);

    try {
        auto storage = backend::OpenSqliteStorage(dataDirectory);
        if (*serve) {
            if (!tls.empty()) server.tls.emplace(tls[0], tls[1]);
            backend::ServiceSettings settings{publicUrl, backend::LoadDeviceSalt(dataDirectory)};
            // The service answers its own addresses, so it needs its port before it serves.
            std::unique_ptr<backend::Service> service;
            backend::HttpServer http(server, [&](const backend::Request& request) { return service->Handle(request); });
            if (settings.publicUrl.empty())
                settings.publicUrl = std::string(server.tls ? "https://" : "http://") + server.address + ":" +
                                     std::to_string(http.Port());
            while (!settings.publicUrl.empty() && settings.publicUrl.back() == '/') settings.publicUrl.pop_back();
            service = std::make_unique<backend::Service>(*storage, settings);
            std::cout << "tarvo-backend serving " << settings.publicUrl << std::endl;
            http.Run(true);
            return 0;
        }
        if (*configSet) {
            const auto document = ReadJsonFile(documentFile);
            storage->SetConfig({package, platform}, KindOf(kind), document.dump());
            std::cerr << "set " << kind << " for " << package << " on " << platform << "\n";
            return 0;
        }
        if (*configShow) {
            backend::Service service(*storage, {publicUrl, {}});
            std::cout << nlohmann::json::parse(service.DocumentFor({package, platform}, KindOf(kind))).dump(2) << "\n";
            return 0;
        }
        if (*tokenCreate) {
            const std::string created = backend::NewToken();
            storage->AddToken(backend::HashToken(created), package);
            std::cout << created << "\n";
            return 0;
        }
        if (*events) {
            for (const auto& document : storage->Events(session)) std::cout << document << "\n";
            return 0;
        }
        if (analytics.Chosen()) {
            analytics.Run(*storage, std::cout);
            return 0;
        }
        if (*requests) {
            for (const auto& entry : storage->LastRequests(last)) PrintJournal(entry);
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "tarvo-backend: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
