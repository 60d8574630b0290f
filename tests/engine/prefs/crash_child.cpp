// prefs_crash_child <directory> <run> <seed> [keep-up]
//
// Opens the preference store "<directory>/prefs.db" and writes batch after batch (see
// prefs_test_support.hpp) until it is killed. Every batch the store reports committed is
// printed to standard output as its number on a line of its own, written straight to the
// file descriptor (no buffering), so whatever the parent read was durable before the kill.
// With keep-up the store paces itself as on the simulated clock, and each finished frame is
// printed too, as "+N".
// Exits with 3 if the store logged an error on opening, 2 on bad arguments.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

namespace {

void WriteLine(const char* prefix, std::uint64_t batch) {
    char line[32];
    const int size = std::snprintf(line, sizeof line, "%s%llu\n", prefix, static_cast<unsigned long long>(batch));
    // One write(2) of a short line to a pipe is atomic; nothing is left in a user-space buffer.
    while (::write(STDOUT_FILENO, line, static_cast<std::size_t>(size)) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool keepUp = argc == 5 && std::string(argv[4]) == "keep-up";
    if (argc != 4 && !keepUp) {
        std::fprintf(stderr, "usage: %s <directory> <run> <seed> [keep-up]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    const auto run = static_cast<std::int32_t>(std::atoi(argv[2]));
    std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));

    engine::Debug::StartCapture();
    engine::PreferenceStore store(directory / "prefs.db",
                                  keepUp ? engine::WriterPacing::KeepUp : engine::WriterPacing::Coalesce);
    for (const auto& line : engine::Debug::Captured()) {
        if (line.level != engine::LogLevel::Info) {
            std::fprintf(stderr, "prefs_crash_child: the store did not open cleanly\n");
            return 3;
        }
    }
    engine::Debug::StopCapture();
    store.SetCommitObserver([](std::uint64_t batch) { WriteLine("", batch); });

    // Frames of up to 0, 100 or 400 microseconds (chosen per run: with 0 the writer is busy all
    // the time, so most kills land inside a commit); now and then a Save() (a TRUNCATE
    // checkpoint on the writer thread), so some kills land in a checkpoint.
    const int longestPause = std::array{0, 100, 400}[random() % 3];
    std::uniform_int_distribution<int> pause(0, longestPause);
    for (std::int32_t batch = 1;; ++batch) {
        prefs_test::WriteCrashBatch(store, run, batch);
        store.EndFrame();
        if (keepUp) WriteLine("+", static_cast<std::uint64_t>(batch));
        if (batch % 40 == 0) store.Save();
        if (longestPause > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
}
