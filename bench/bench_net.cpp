// Web requests: the facility's completions per second beside a bare curl_multi loop on the
// same loopback HTTPS server and trust store, and the longest frame while 100 requests keep
// completing. Figures and their reading: bench/README.md.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_request.hpp"
#include "engine/testing/net/loopback_server.hpp"
#include "engine/testing/temp_directory.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Completions each iteration waits for: enough to cover many connection reuses.
constexpr long kCompletionsPerIteration = 400;

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The calling thread's own CPU time: a stall that the frame thread itself spends, apart
// from time the machine gave to other programs.
double ThreadCpuMs() {
    // Seconds and nanoseconds join into milliseconds: 1 s and 500,000,000 ns give 1500. Only the
    // difference of two readings on the same thread means anything.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Fixture {
    engine::testing::TempDirectory directory{"hexa-bench-net"};
    std::unique_ptr<engine::testing::TestCertificates> certificates;
    std::unique_ptr<engine::testing::LoopbackServer> server;
    std::string url;
    // The system store joined with the test authority, as the facility joins them, so the
    // baseline verifies against a store of the same size.
    std::filesystem::path trustStore;

    Fixture() {
        certificates = std::make_unique<engine::testing::TestCertificates>(directory / "certs");
        server = std::make_unique<engine::testing::LoopbackServer>(certificates->localhost);
        server->Answer(engine::testing::ScriptedAnswer{200, {}, std::string(1024, 'x')});
        url = server->Url("/item");
        std::string system;
        if (CURL* probe = curl_easy_init()) {
            char* defaultFile = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &defaultFile) == CURLE_OK && defaultFile)
                system = ReadFile(defaultFile);
            curl_easy_cleanup(probe);
        }
        trustStore = directory / "trust.pem";
        std::ofstream(trustStore) << system << "\n" << ReadFile(certificates->authority);
    }
};

// Built on the first call and kept until exit, so every load talks to the same server. That first
// call comes from a load's constructor, which keeps the server's start out of the frame times.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// How the caller steps frames: back to back, sleeping until the network answers when a frame
// had nothing to hand over (as the bare loop sleeps in curl_multi_poll); or each step one
// frame, paced by the caller or back to back without ever sleeping (a spinning frame thread:
// no wake-up to wait for, but a core less for the network thread and the server).
enum class Stepping { UntilTheNetworkAnswers, OneFrame };

// Keeps `inFlight` requests running through the facility on the real clock (deadlines in
// wall time, as in a windowed game): each finished one is replaced by a new one.
class FacilityLoad {
public:
    FacilityLoad(int inFlight, Stepping stepping) : stepping_(stepping) {
        engine::ApplicationOptions options;
        options.dataDirectory = Shared().directory / "data";
        options.realtime = true;
        options.framesPerSecond = 0;
        engine::Debug::SetEcho(false);
        app_ = std::make_unique<engine::Application>(options);
        engine::WebRequests::SetExtraCertificateAuthorities(Shared().certificates->authority);
        for (int i = 0; i < inFlight; ++i) Send();
    }
    void Step() {
        const long ended = completed_ + failed_;
        app_->Frame();
        if (stepping_ == Stepping::UntilTheNetworkAnswers && completed_ + failed_ == ended)
            engine::WebRequests::WaitForFinished(std::chrono::seconds(1));
    }
    long completed() const { return completed_; }
    long failed() const { return failed_; }
    const std::string& firstError() const { return firstError_; }

private:
    void Send() {
        engine::WebRequest::Get(Shared().url).result().Then([this](const engine::AsyncResult<engine::WebResponse>& r) {
            if (r.Succeeded()) {
                ++completed_;
            } else if (failed_++ == 0) {
                firstError_ = r.Error();
            }
            Send();
        });
    }
    Stepping stepping_;
    std::unique_ptr<engine::Application> app_;
    long completed_ = 0;
    long failed_ = 0;
    std::string firstError_;
};

// The baseline: a bare curl_multi loop on the calling thread, waiting in curl_multi_poll.
class CurlLoad {
public:
    explicit CurlLoad(int inFlight) : multi_(curl_multi_init()) {
        for (int i = 0; i < inFlight; ++i) Add();
    }
    ~CurlLoad() {
        for (CURL* easy : easies_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi_);
    }
    CurlLoad(const CurlLoad&) = delete;
    CurlLoad& operator=(const CurlLoad&) = delete;

    void Step() {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result == CURLE_OK && status == 200) {
                ++completed_;
            } else if (failed_++ == 0) {
                firstError_ = curl_easy_strerror(message->data.result);
            }
            curl_multi_remove_handle(multi_, easy);
            std::erase(easies_, easy);
            curl_easy_cleanup(easy);
            Add();
        }
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    long completed() const { return completed_; }
    long failed() const { return failed_; }
    const std::string& firstError() const { return firstError_; }

private:
    static std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }
    void Add() {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, Shared().url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, Shared().trustStore.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // The request the facility makes: its protocols, redirect rule, limits and name.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "hexabrawl-engine/1.0");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(8 << 20));
        curl_multi_add_handle(multi_, easy);
        easies_.push_back(easy);
    }
    CURLM* multi_;
    std::vector<CURL*> easies_;
    long completed_ = 0;
    long failed_ = 0;
    std::string firstError_;
};

// Each iteration steps until kCompletionsPerIteration more requests have succeeded, over
// connections made before the first.
template <class Load>
void Completions(benchmark::State& state, Load& load) {
    // Every connection made (and its handshake done) before the measured steps.
    while (load.completed() < 2 * state.range(0) && load.failed() == 0) load.Step();
    long steps = 0;
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        const long target = load.completed() + kCompletionsPerIteration;
        while (load.completed() < target && load.failed() == 0) {
            load.Step();
            ++steps;
        }
        if (load.failed() > 0) {
            state.SkipWithError(("a request failed: " + load.firstError()).c_str());
            break;
        }
    }
    state.counters["completions_per_second"] = benchmark::Counter(
        static_cast<double>(kCompletionsPerIteration) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    // Every thread's, the server's included: what a request costs the machine.
    state.counters["process_cpu_us_per_completion"] =
        (ProcessCpuMs() - cpuStart) * 1e3 / static_cast<double>(kCompletionsPerIteration * state.iterations());
    state.counters["steps_per_completion"] =
        static_cast<double>(steps) / static_cast<double>(kCompletionsPerIteration * state.iterations());
}

void BM_FacilityCompletions(benchmark::State& state) {
    // Frames as fast as outcomes come: the frame rate does not bound what is handed over.
    FacilityLoad load(static_cast<int>(state.range(0)), Stepping::UntilTheNetworkAnswers);
    Completions(state, load);
}

void BM_FacilityCompletionsSpinning(benchmark::State& state) {
    FacilityLoad load(static_cast<int>(state.range(0)), Stepping::OneFrame);
    Completions(state, load);
}

void BM_CurlMultiCompletions(benchmark::State& state) {
    CurlLoad load(static_cast<int>(state.range(0)));
    Completions(state, load);
}

// Three seconds of frames at 60 a second on the real clock with `range(0)` requests kept in
// flight: the longest frame, in the frame thread's own CPU time (apart from what the machine
// gave to other programs) and in wall time. 0 in flight is the baseline: the same frames idle.
void BM_FacilityLongestFrame(benchmark::State& state) {
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    for (auto _ : state) {
        // Paced here rather than by the clock, so a frame's time holds no sleep.
        FacilityLoad load(static_cast<int>(state.range(0)), Stepping::OneFrame);
        double longestCpu = 0, longestWall = 0;
        long frames = 0;
        const auto start = Clock::now();
        auto due = start;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            std::this_thread::sleep_until(due);
            due += kPeriod;
            const auto frameStart = Clock::now();
            const double cpuStart = ThreadCpuMs();
            load.Step();
            longestCpu = std::max(longestCpu, ThreadCpuMs() - cpuStart);
            longestWall = std::max(longestWall, std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
            ++frames;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (load.failed() > 0) state.SkipWithError(("a request failed: " + load.firstError()).c_str());
        state.counters["longest_frame_cpu_ms"] = longestCpu;
        state.counters["longest_frame_wall_ms"] = longestWall;
        state.counters["completions_per_second"] = static_cast<double>(load.completed()) / seconds;
        state.counters["frames_per_second"] = static_cast<double>(frames) / seconds;
    }
}

}  // namespace

BENCHMARK(BM_FacilityCompletions)->Arg(1)->Arg(10)->Arg(100)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FacilityCompletionsSpinning)->Arg(1)->Arg(10)->Arg(100)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_CurlMultiCompletions)->Arg(1)->Arg(10)->Arg(100)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FacilityLongestFrame)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
