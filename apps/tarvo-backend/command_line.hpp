// The tarvo-backend command line: every command adds itself here with what it runs, and
// finds the service's data the same way.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "backend/storage.hpp"

namespace tarvo_backend {

// A mistake in what the operator asked for that only running the command finds (exit 1).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandLine {
public:
    CommandLine();

    CLI::App& app() { return app_; }
    // `run` runs when `command` is the one given; it throws to fail.
    void Add(CLI::App* command, std::function<void()> run);
    // Parses and runs the command given; returns the exit status: 0, 1 when it fails, 2 for
    // a usage error.
    int Run(int argc, char** argv);

    // The storage: the database of --storage, else the data directory's. For reading, a directory with no database is an error
    // rather than a new empty one.
    std::unique_ptr<backend::Storage> OpenForReading() const;
    std::unique_ptr<backend::Storage> OpenForWriting(std::size_t connections = 1) const;

    // Throws CommandError when there is none (no option, XDG_DATA_HOME or HOME).
    std::filesystem::path DataDirectory() const;

private:
    std::unique_ptr<backend::Storage> Open(backend::OpenMode mode, std::size_t connections) const;

    CLI::App app_;
    std::string dataDirectory_;
    std::string storage_;
    std::vector<std::pair<CLI::App*, std::function<void()>>> commands_;
};

// A value that must not be empty (a path, a name), as a CLI11 check.
extern const CLI::Validator kNotEmpty;

void AddServeCommand(CommandLine& commands);
void AddConfigCommands(CommandLine& commands);
void AddTokenCommands(CommandLine& commands);
void AddRecordCommands(CommandLine& commands);
void AddAnalyticsCommand(CommandLine& commands);
void AddContentCommands(CommandLine& commands);

}  // namespace tarvo_backend
