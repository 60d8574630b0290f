#include "apps/tarvo-backend/command_line.hpp"

#include <cstdlib>
#include <iostream>

namespace tarvo_backend {

const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); },
    "NOT EMPTY", "not empty");

namespace {

// Where the service keeps its data unless told otherwise; scripts/backend uses the same rule.
std::string DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return (std::filesystem::path(xdg) / "tarvo-backend").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".local" / "share" / "tarvo-backend").string();
    return "";
}

}  // namespace

CommandLine::CommandLine() : app_("tarvo-backend: the backend service of the Tarvo SDK, and its operator's commands") {
    // Not "required" to CLI11: it would name a missing command before an unknown option.
    app_.require_subcommand(0, 1);
    app_.fallthrough();
    app_.footer(
        "Exit status: 0 done, 1 the command failed (no data, unknown session or token, bad file), 2 usage error.");
    app_.set_version_flag("--version", "tarvo-backend " TARVO_BACKEND_VERSION);
    // The installed service's settings; a file that is not there is no error unless named.
    app_.set_config("--config", TARVO_BACKEND_SETTINGS_FILE,
                    "Read options from this settings file (default: " TARVO_BACKEND_SETTINGS_FILE
                    " when it exists); the command line wins");
    // A mistyped setting would otherwise be ignored without a word.
    app_.allow_config_extras(CLI::config_extras_mode::error);
    dataDirectory_ = DefaultDataDirectory();
    // No default shown: it is this user's, and the help becomes the manual page.
    app_.add_option("--data-dir", dataDirectory_,
                    "Where the service keeps its database (default: $XDG_DATA_HOME/tarvo-backend, else "
                    "$HOME/.local/share/tarvo-backend)")
        ->check(kNotEmpty);
    app_.add_option("--storage", storage_,
                    "A PostgreSQL database shared by several instances, as a libpq URL "
                    "(postgresql://[user@]host[:port]/database[?...]; a password is better kept in PGPASSFILE). "
                    "Default: SQLite in the data directory")
        ->envname("TARVO_BACKEND_STORAGE")
        ->check(CLI::Validator(
            [](const std::string& value) {
                return backend::IsPostgresUrl(value) ? std::string()
                                                     : std::string("must be a postgresql:// or postgres:// URL");
            },
            "URL"));
}

void CommandLine::Add(CLI::App* command, std::function<void()> run) { commands_.emplace_back(command, std::move(run)); }

int CommandLine::Run(int argc, char** argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11's own statuses differ per kind of mistake; ours are one for every usage error.
        return app_.exit(error) == 0 ? 0 : 2;
    }
    try {
        for (const auto& [command, run] : commands_)
            if (command->parsed()) {
                run();
                return 0;
            }
    } catch (const std::exception& error) {
        std::cerr << "tarvo-backend: " << error.what() << "\n";
        return 1;
    }
    std::cerr << app_.help() << "tarvo-backend: give a command\n";
    return 2;
}

std::filesystem::path CommandLine::DataDirectory() const {
    if (dataDirectory_.empty())
        throw CommandError("no data directory: set --data-dir, XDG_DATA_HOME (an absolute path) or HOME");
    return dataDirectory_;
}

std::unique_ptr<backend::Storage> CommandLine::Open(backend::OpenMode mode, std::size_t connections) const {
    if (!storage_.empty()) return backend::OpenPostgresStorage(storage_, mode, connections);
    return backend::OpenSqliteStorage(DataDirectory(), mode, connections);
}

std::unique_ptr<backend::Storage> CommandLine::OpenForReading() const {
    return Open(backend::OpenMode::ExistingOnly, 1);
}

std::unique_ptr<backend::Storage> CommandLine::OpenForWriting(std::size_t connections) const {
    return Open(backend::OpenMode::CreateIfMissing, connections);
}

}  // namespace tarvo_backend
