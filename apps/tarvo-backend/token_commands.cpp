// token create / list / revoke: the API tokens of the editor configuration and the console's.
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/request_fields.hpp"
#include "backend/tokens.hpp"

namespace tarvo_backend {

void AddTokenCommands(CommandLine& commands) {
    auto* token = commands.app().add_subcommand("token", "API tokens for the editor configuration and the console");
    token->require_subcommand(1);

    auto package = std::make_shared<std::string>();
    auto console = std::make_shared<bool>(false);
    auto* create = token->add_subcommand("create", "Create a token and print it once (only its digest is kept)");
    auto* packageOption = create->add_option("--package", *package, "Only for this application (default: every one)");
    create->add_flag("--console", *console, "A token to log in to the console with (and for nothing else)")
        ->excludes(packageOption);
    commands.Add(create, [&commands, package, console] {
        if (!package->empty() && !backend::IsPackageIdentifier(*package))
            throw CommandError("not a package identifier: \"" + *package + "\"");
        const std::string created = backend::NewToken();
        if (*console) {
            const auto id = commands.OpenForWriting()->AddConsoleToken(backend::HashToken(created));
            std::cout << created << "\n";
            std::cerr << "console token " << id << ": shown this once, kept only as its digest; token revoke " << id
                      << " withdraws it and ends its logins\n";
            return;
        }
        const auto id = commands.OpenForWriting()->AddToken(backend::HashToken(created), *package);
        std::cout << created << "\n";
        std::cerr << "token " << id << " for " << (package->empty() ? "every application" : *package)
                  << ": shown this once, kept only as its digest; token revoke " << id << " withdraws it\n";
    });

    auto* list = token->add_subcommand("list", "Print the tokens (never the tokens themselves), one JSON line each");
    commands.Add(list, [&commands] {
        for (const auto& record : commands.OpenForReading()->Tokens())
            std::cout << nlohmann::json{{"id", record.id},
                                        {"package", record.package},
                                        {"created", record.created},
                                        {"last_used", record.lastUsed},
                                        {"console", record.console}}
                             .dump()
                      << "\n";
    });

    auto id = std::make_shared<std::int64_t>(0);
    auto* revoke = token->add_subcommand("revoke", "Withdraw a token at once");
    revoke->add_option("ID", *id, "The token's identifier (token list)")->required();
    commands.Add(revoke, [&commands, id] {
        if (!commands.OpenForReading()->RevokeToken(*id))
            throw CommandError("no token " + std::to_string(*id) + " (token list shows them)");
        std::cerr << "revoked token " << *id << "\n";
    });
}

}  // namespace tarvo_backend
