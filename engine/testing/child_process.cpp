#include "engine/testing/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace engine::testing {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    void Release() { fd_ = -1; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

bool MakePipe(Pipe& pipe) {
    int fds[2];
    // Close-on-exec keeps the child from inheriting this side's ends; if it held the write end of
    // its own input, it would never see that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read.Reset(fds[0]);
    pipe.write.Reset(fds[1]);
    return true;
}

void SetNonBlocking(const Fd& fd) { ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK); }

// A child that stops reading its input must not take this process down with SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
    // SIGPIPE is blocked for this thread, so a write to a closed pipe fails with EPIPE and leaves
    // the signal pending. sigtimedwait with a zero timeout then takes it off before the old mask
    // returns. errno is put back because the caller reads it to decide on a retry.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // A name in `changes` is left out here and added below if it has a value, so the old and
        // new values do not both appear.
        if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) entries.push_back(name + "=" + *value);
    return entries;
}

// The result points into `strings`, which must outlive it unchanged, and ends with the null that
// argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Rounds down to whole milliseconds and stops at zero, since poll takes a negative timeout as
// endless. With 0.9 ms left it gives 0, which the callers treat as expired.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Moves what is ready on `fd` into `sink`; closes it at end of file.
void Drain(Fd& fd, std::string& sink) {
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got > 0) {
            sink.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing more for now: the descriptor is non-blocking, so the loop reads up to this point
        // and the stream stays open for the next poll.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        fd.Close();
        return;
    }
}

}  // namespace

std::string ChildRun::Summary() const {
    if (!started) return "did not start: " + startError;
    // Tested before the signal, because a child killed at the limit normally has SIGKILL recorded
    // as its signal too.
    if (timedOut) return "killed at the time limit";
    if (signal) return "ended by signal " + std::to_string(signal);
    return "exited with " + std::to_string(status);
}

ChildRun RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options) {
    ChildRun run;
    Pipe in, out, err;
    if (!MakePipe(in) || !MakePipe(out) || !MakePipe(err)) {
        run.startError = std::string("pipe: ") + std::strerror(errno);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto the standard streams clears close-on-exec for the child's copies only.
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    std::vector<std::string> argumentStrings{program.string()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentStrings = ChildEnvironment(options.environment);
    const auto argv = Pointers(argumentStrings);
    const auto envp = Pointers(environmentStrings);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argumentStrings[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the child's ends must go: while this process held the write ends,
    // out.read and err.read would never reach end of file.
    in.read.Close();
    out.write.Close();
    err.write.Close();
    if (spawned != 0) {
        run.startError = program.string() + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;

    const auto deadline = Clock::now() + options.timeLimit;
    const std::string input = options.input.value_or("");
    std::size_t inputSent = 0;
    if (input.empty()) in.write.Close();
    for (Fd* fd : {&in.write, &out.read, &err.read})
        if (fd->open()) SetNonBlocking(*fd);

    while ((out.read.open() || err.read.open()) && !run.timedOut) {
        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        if (out.read.open()) watched[count++] = {out.read.get(), POLLIN, 0};
        if (err.read.open()) watched[count++] = {err.read.get(), POLLIN, 0};
        if (in.write.open()) watched[count++] = {in.write.get(), POLLOUT, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            run.timedOut = true;
            break;
        }
        if (::poll(watched.data(), count, left) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-ups and errors also set revents, so a stream the child closed still reaches
            // Drain, which finds the end of file.
            if (!watched[i].revents) continue;
            if (watched[i].fd == out.read.get()) Drain(out.read, run.out);
            if (watched[i].fd == err.read.get()) Drain(err.read, run.err);
            if (watched[i].fd != in.write.get()) continue;
            const ssize_t written =
                WriteWithoutSigpipe(in.write.get(), input.data() + inputSent, input.size() - inputSent);
            if (written > 0) inputSent += static_cast<std::size_t>(written);
            const bool retry = written < 0 && (errno == EAGAIN || errno == EINTR);
            // Sent in full, or the child stopped reading: either way it sees the end of its input.
            if (inputSent == input.size() || (!retry && written <= 0)) in.write.Close();
        }
    }
    in.write.Close();
    if (run.timedOut) ::kill(child, SIGKILL);

    // The child may close its streams and still run; it gets the rest of the time limit.
    int waitStatus = 0;
    for (;;) {
        // After a kill the wait may block, as the child is about to end; before that it returns at
        // once, so the loop can check the deadline about every 5 ms.
        const pid_t done = ::waitpid(child, &waitStatus, run.timedOut ? 0 : WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            run.status = -1;
            return run;
        }
        if (done == 0 && MillisecondsLeft(deadline) == 0) {
            run.timedOut = true;
            ::kill(child, SIGKILL);
        } else if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (WIFSIGNALED(waitStatus)) run.signal = WTERMSIG(waitStatus);
    // A child ended by SIGKILL (9) gives 128 + 9 = 137, as a shell would report it.
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + run.signal;
    return run;
}

RunningChild::RunningChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& errorFile) {
    Pipe out;
    if (!MakePipe(out)) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    std::vector<std::string> argumentStrings{program.string()};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    const auto argv = Pointers(argumentStrings);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argumentStrings[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        startError_ = program.string() + ": " + std::strerror(spawned);
        return;
    }
    pid_ = child;
    output_ = out.read.get();
    out.read.Release();
}

RunningChild::~RunningChild() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) ::close(output_);
}

bool RunningChild::ReadSome(std::string& out, std::chrono::milliseconds limit) {
    if (output_ < 0) return false;
    pollfd watched{output_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
    if (ready <= 0) return ready == 0 || errno == EINTR;
    std::array<char, 4096> buffer;
    const ssize_t got = ::read(output_, buffer.data(), buffer.size());
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    out.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

void RunningChild::Signal(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> RunningChild::Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (pid_ > 0 && !status_) {
        int waitStatus = 0;
        const pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (MillisecondsLeft(deadline) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

}  // namespace engine::testing
