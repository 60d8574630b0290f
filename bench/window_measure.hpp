// What the window benchmarks measure alike: the CPU time of this process (every thread)
// and of the X server it draws on, over the same stretch of wall time.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace window_bench {

inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of another process, from /proc; 0 when it cannot be read.
inline double OtherCpuSeconds(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double wall = 0, processCpu = 0, serverCpu = 0;
};

class Stopwatch {
public:
    explicit Stopwatch(pid_t server) : server_(server) {
        process_ = ProcessCpuSeconds();
        serverStart_ = OtherCpuSeconds(server_);
        wall_ = std::chrono::steady_clock::now();
    }
    Sample Stop() const {
        Sample s;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        s.processCpu = ProcessCpuSeconds() - process_;
        s.serverCpu = OtherCpuSeconds(server_) - serverStart_;
        return s;
    }

private:
    pid_t server_;
    double process_ = 0, serverStart_ = 0;
    std::chrono::steady_clock::time_point wall_;
};

}  // namespace window_bench
