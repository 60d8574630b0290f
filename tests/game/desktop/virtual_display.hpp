// A virtual X display (Xvfb) for the tests that drive a real window, and xdotool to send
// it key presses. Absent programs make `Start` false, so the test can skip.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"

extern char** environ;

// Runs frames, a few milliseconds of real time apart so the X server keeps up with the window,
// until `done`; at most about 10 s.
template <class App, class Condition>
bool FramesUntil(App& app, Condition done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        app.Frames(1);
        usleep(5000);
    }
    return done();
}

class VirtualDisplay {
public:
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    static std::filesystem::path Find(const std::string& program) {
        for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
            if (std::filesystem::exists(std::filesystem::path(folder) / program))
                return std::filesystem::path(folder) / program;
        return {};
    }

    // Starts Xvfb on a free display and points DISPLAY at it; false with `error` set.
    bool Start(std::string& error) {
        const auto xvfb = Find("Xvfb");
        if (xvfb.empty()) return error = "Xvfb is not installed (scripts/setup installs it)", false;
        int fds[2];
        if (pipe(fds) != 0) return error = "no pipe", false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {xvfb.string(), "-displayfd", fd,    "-screen", "0",
                                          "1280x800x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            close(fds[0]);
            close(fds[1]);
            return error = "cannot start Xvfb", false;
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return error = "Xvfb did not report its display", false;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return true;
    }

    // The X server's process, 0 before `Start`.
    pid_t pid() const { return pid_ > 0 ? pid_ : 0; }

    // Runs xdotool with these arguments; its standard output.
    static std::string XdoTool(const std::vector<std::string>& arguments, bool* ok = nullptr) {
        const auto run = engine::testing::RunChild(Find("xdotool"), arguments);
        if (ok) *ok = run.Succeeded();
        return run.out;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};
