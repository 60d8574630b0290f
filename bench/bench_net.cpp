// Frame-thread cost of the web request facility beside libcurl's own multi stepping on the
// same transfers (HTTPS to a loopback server), and the worst frame stall while 100 requests
// run. Figures and their reading: bench/README.md.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_request.hpp"
#include "engine/testing/net/loopback_server.hpp"
#include "engine/testing/temp_directory.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's own CPU time: a stall that the frame thread itself spends, apart
// from time the machine gave to other programs.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Fixture {
    engine::testing::TempDirectory directory{"hexa-bench-net"};
    std::unique_ptr<engine::testing::TestCertificates> certificates;
    std::unique_ptr<engine::testing::LoopbackServer> server;
    std::string url;

    Fixture() {
        certificates = std::make_unique<engine::testing::TestCertificates>(directory / "certs");
        server = std::make_unique<engine::testing::LoopbackServer>(certificates->localhost);
        server->Answer(engine::testing::ScriptedAnswer{200, {}, std::string(1024, 'x')});
        url = server->Url("/item");
    }
    ~Fixture() { server.reset(); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Keeps `inFlight` requests running through the facility: each finished one is replaced.
class FacilityLoad {
public:
    FacilityLoad(int inFlight) {
        engine::ApplicationOptions options;
        options.dataDirectory = Shared().directory / "data";
        engine::Debug::SetEcho(false);
        app_ = std::make_unique<engine::Application>(options);
        engine::WebRequests::SetExtraCertificateAuthorities(Shared().certificates->authority);
        for (int i = 0; i < inFlight; ++i) Send();
    }
    void Frame() { app_->Frame(); }
    long completed() const { return completed_; }

private:
    void Send() {
        engine::WebRequest::Get(Shared().url).result().Then([this](const auto&) {
            ++completed_;
            Send();
        });
    }
    std::unique_ptr<engine::Application> app_;
    long completed_ = 0;
};

// The baseline: the same transfers stepped on the calling thread with curl_multi_perform.
class CurlLoad {
public:
    CurlLoad(int inFlight) : multi_(curl_multi_init()) {
        for (int i = 0; i < inFlight; ++i) Add();
    }
    ~CurlLoad() {
        for (CURL* easy : easies_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi_);
    }
    void Frame() {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            curl_multi_remove_handle(multi_, easy);
            std::erase(easies_, easy);
            curl_easy_cleanup(easy);
            ++completed_;
            Add();
        }
    }
    long completed() const { return completed_; }

private:
    static std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }
    void Add() {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, Shared().url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, Shared().certificates->authority.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_multi_add_handle(multi_, easy);
        easies_.push_back(easy);
    }
    CURLM* multi_;
    std::vector<CURL*> easies_;
    long completed_ = 0;
};

template <class Load>
void StepFrames(benchmark::State& state) {
    Load load(static_cast<int>(state.range(0)));
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        load.Frame();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["completed"] = static_cast<double>(load.completed());
}

void BM_FacilityFrame(benchmark::State& state) { StepFrames<FacilityLoad>(state); }
void BM_CurlMultiPerform(benchmark::State& state) { StepFrames<CurlLoad>(state); }

// A second of frames at 60 per second with 100 requests running: the longest frame-thread
// stall of each way of stepping.
template <class Load>
void WorstStall(benchmark::State& state) {
    for (auto _ : state) {
        Load load(100);
        double worst = 0, worstCpu = 0;
        for (int frame = 0; frame < 60; ++frame) {
            const auto start = Clock::now();
            const double startCpu = ThreadCpuMs();
            load.Frame();
            worstCpu = std::max(worstCpu, ThreadCpuMs() - startCpu);
            const auto spent = Clock::now() - start;
            worst = std::max(worst, std::chrono::duration<double, std::milli>(spent).count());
            std::this_thread::sleep_for(std::chrono::microseconds(16667) - spent);
        }
        state.counters["worst_frame_ms"] = worst;
        state.counters["worst_frame_cpu_ms"] = worstCpu;
        state.counters["completed"] = static_cast<double>(load.completed());
    }
}

void BM_FacilityWorstStall100(benchmark::State& state) { WorstStall<FacilityLoad>(state); }
void BM_CurlMultiPerformWorstStall100(benchmark::State& state) { WorstStall<CurlLoad>(state); }

}  // namespace

BENCHMARK(BM_FacilityFrame)->Arg(0)->Arg(10)->Arg(100);
BENCHMARK(BM_CurlMultiPerform)->Arg(0)->Arg(10)->Arg(100);
BENCHMARK(BM_FacilityWorstStall100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiPerformWorstStall100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
