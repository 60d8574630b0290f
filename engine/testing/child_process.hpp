// Runs a program to its end in a child process, the way tests restart the game: what it
// printed on both streams, how it ended, and a time limit so a hung child fails the test
// instead of stalling the suite.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

struct ChildOptions {
    // Written to the child's standard input, which is then closed; none leaves it empty.
    std::optional<std::string> input;
    // Variables to set (a value) or remove (none) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::chrono::milliseconds timeLimit{std::chrono::seconds(120)};
};

struct ChildRun {
    bool started = false;
    bool timedOut = false;  // killed at the time limit
    // The exit status, 128 + the signal for a child ended by one, -1 when it never started.
    int status = -1;
    int signal = 0;  // the signal that ended it; 0 when it exited
    std::string out;
    std::string err;
    std::string startError;  // why it did not start

    bool Succeeded() const { return started && !timedOut && status == 0; }
    // How it ended, for a failure message ("exited with 3", "killed at the time limit", ...).
    std::string Summary() const;
};

ChildRun RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options = {});

}  // namespace engine::testing
