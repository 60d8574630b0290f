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

// A program left running, for what only a live process shows: its output as it comes, a
// signal part-way, how it ended. Its standard output comes back through ReadSome; its
// standard error goes to `errorFile` when one is named and is this process's otherwise.
// Killed and reaped at destruction when still running.
class RunningChild {
public:
    RunningChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& errorFile = {});
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& startError() const { return startError_; }
    // Appends what it writes within `limit` to `out`; false once its output has ended.
    bool ReadSome(std::string& out, std::chrono::milliseconds limit);
    void Signal(int signal);
    // How it ended (the exit status, 128 + the signal for one ended by a signal), or none
    // while it still runs after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit);

private:
    int pid_ = -1;
    int output_ = -1;
    std::optional<int> status_;
    std::string startError_;
};

}  // namespace engine::testing
