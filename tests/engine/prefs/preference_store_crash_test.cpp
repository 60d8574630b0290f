// Kills a process that is writing preferences with SIGKILL at random moments, then checks
// that the store it leaves behind opens cleanly, holds every batch the process reported
// committed, and holds exactly one whole batch (nothing half-written); a writer that keeps up
// with the frames loses at most the last two frames the process had finished.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path ChildPath() {
#ifdef HEXA_PREFS_CRASH_CHILD
    return HEXA_PREFS_CRASH_CHILD;
#else
    // engine_tests sits in <build>/tests/engine, the child in <build>/tests/engine/prefs.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "prefs" / "prefs_crash_child";
#endif
}

// A running child with its standard output on a pipe.
class Child {
public:
    Child(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        readFd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);  // clears CLOEXEC
        std::vector<std::string> strings{program.string()};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, strings[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0) ::close(readFd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0 && readFd_ >= 0; }

    // Reads what is available within `timeout` (or until end of file), parsing whole lines.
    // Returns false at end of file.
    bool Read(std::chrono::milliseconds timeout) {
        pollfd p{readFd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (ready <= 0) return true;
        char buffer[4096];
        const ssize_t got = ::read(readFd_, buffer, sizeof buffer);
        if (got < 0) return errno == EINTR;
        if (got == 0) return false;
        partial_.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
            const long long number = std::stoll(partial_.substr(start, end - start));
            if (partial_[start] == '+') {
                lastEnded_ = std::max(lastEnded_, number);
                continue;
            }
            ++reports_;
            lastReported_ = std::max(lastReported_, number);
        }
        partial_.erase(0, start);
        return true;
    }

    // SIGKILL, reap, then read everything the child wrote before it died. Returns the wait status.
    int Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (Read(std::chrono::milliseconds(1000))) {
        }
        return status;
    }

    int Reports() const { return reports_; }
    long long LastReported() const { return lastReported_; }
    long long LastEnded() const { return lastEnded_; }
    const std::string& Partial() const { return partial_; }

private:
    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string partial_;
    int reports_ = 0;
    long long lastReported_ = 0;
    long long lastEnded_ = 0;
};

// Returns the most frames a kill lost: frames the child had finished whose batch was not in
// the store afterwards.
long long KillWritersAtRandom(bool keepUp) {
    const auto child = ChildPath();
    EXPECT_TRUE(std::filesystem::exists(child)) << child;
    long long mostLost = 0;
    prefs_test::TempDir dir;  // one store for every run: each run starts from what the last kill left
    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    constexpr int kRuns = 30;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int reportsBeforeKill = std::uniform_int_distribution<int>(1, 30)(random);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random));

        std::vector<std::string> arguments{dir.path().string(), std::to_string(run), std::to_string(random())};
        if (keepUp) arguments.emplace_back("keep-up");
        Child process(child, arguments);
        if (!process.Started()) return ADD_FAILURE() << "the child did not start", mostLost;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (process.Reports() < reportsBeforeKill && Clock::now() < deadline) {
            if (!process.Read(std::chrono::milliseconds(100)))
                return ADD_FAILURE() << "the child ended before it was killed (see its standard error)", mostLost;
        }
        if (process.Reports() < reportsBeforeKill) return ADD_FAILURE() << "too few commits reported", mostLost;
        std::this_thread::sleep_for(delay);
        const int status = process.Kill();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_TRUE(process.Partial().empty()) << "a report line was cut: " << process.Partial();
        const long long reported = process.LastReported();

        engine::Debug::StartCapture();
        {
            engine::PreferenceStore store(dir / "prefs.db");
            for (const auto& line : engine::Debug::Captured())
                EXPECT_EQ(line.level, engine::LogLevel::Info) << "logged on reopening: " << line.text;
            EXPECT_EQ(store.GetInt("run"), run) << "the store does not hold this run's batches";
            const std::int32_t stored = store.GetInt("batch");
            EXPECT_GE(stored, reported) << "a batch reported committed was lost";
            mostLost = std::max(mostLost, process.LastEnded() - stored);
            EXPECT_EQ(store.Entries(), prefs_test::CrashBatchEntries(run, stored))
                << "the store does not hold exactly batch " << stored << " (last reported " << reported << ")";
        }
        engine::Debug::StopCapture();
        if (::testing::Test::HasFailure()) break;
    }
    return mostLost;
}

TEST(PreferenceStoreCrashTest, KilledWriterLeavesWholeCommittedBatches) { KillWritersAtRandom(false); }

TEST(PreferenceStoreCrashTest, AKilledWriterThatKeepsUpLosesAtMostTheLastTwoFrames) {
    EXPECT_LE(KillWritersAtRandom(true), 2) << "frames the process had finished were lost";
}

}  // namespace
