// The console's pages over a million stored events, beside the same pages over a thousand:
// each page is the service's whole answer (storage queries and the HTML), as a browser
// gets it, on the SQLite storage. The ratio shows whether a page's cost grows with the data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "backend/console/console.hpp"
#include "backend/service.hpp"
#include "backend/storage.hpp"
#include "backend/tokens.hpp"
#include "backend/utc_time.hpp"

namespace {

using Clock = std::chrono::system_clock;

// A month of play: devices come back on some days for a session or two; each session loads
// levels, loses some and finishes some, the way the game reports them.
void Fill(backend::Storage& storage, std::int64_t events) {
    std::mt19937 random(7);
    const auto now = Clock::now();
    std::int64_t stored = 0, batch = 0;
    const int devices = static_cast<int>(std::max<std::int64_t>(events / 500, 3));
    while (stored < events) {
        const int device = static_cast<int>(random() % static_cast<unsigned>(devices));
        const int daysBack = static_cast<int>(random() % 30);
        const std::string day = backend::UtcStamp(now - std::chrono::hours(24) * daysBack).substr(0, 10);
        backend::IngestBatch sent{backend::RandomHex(16),
                                  batch % 2 ? "flurry" : "engine",
                                  "com.tarvo.hexabrawl",
                                  "Google_PlayStore",
                                  "1.0.0",
                                  backend::HashToken("device" + std::to_string(device)),
                                  "session-" + std::to_string(batch / 4),
                                  {}};
        const int reached = 1 + device % 25;
        for (int seq = 1; seq <= 100 && stored < events; ++seq, ++stored) {
            const int level = 1 + static_cast<int>(random() % static_cast<unsigned>(reached));
            const std::string time = day + "T" + std::to_string(10 + seq % 10) + ":00:00.000Z";
            switch (seq % 5) {
                case 0:
                    sent.events.push_back(
                        {seq, time, "LevelFinish", R"({"level":")" + std::to_string(level) + "\"}", "event"});
                    break;
                case 1:
                    sent.events.push_back(
                        {seq, time, "GameSessionTime",
                         R"({"device":"model )" + std::to_string(device % 40) + R"(","platform":"Mobile"})", "timed"});
                    break;
                case 2:
                    sent.events.push_back({seq, time, "Interstitial_Ads", "{}", "event"});
                    break;
                default:
                    sent.events.push_back(
                        {seq, time, "GameOver", R"({"OnLevelFail":")" + std::to_string(level) + "\"}", "event"});
            }
        }
        storage.StoreBatch(sent);
        ++batch;
    }
}

struct Installation {
    std::filesystem::path directory;
    std::unique_ptr<backend::Storage> storage;
    std::unique_ptr<backend::Service> service;
    std::string cookie;

    explicit Installation(std::int64_t events)
        : directory(std::filesystem::temp_directory_path() /
                    ("bench-console-" + std::to_string(getpid()) + "-" + std::to_string(events))) {
        std::filesystem::remove_all(directory);
        storage = backend::OpenSqliteStorage(directory);
        service = std::make_unique<backend::Service>(*storage, backend::ServiceSettings{"https://127.0.0.1:9", "salt"});
        Fill(*storage, events);
        const std::string token = backend::NewToken();
        storage->AddConsoleToken(backend::HashToken(token));
        const auto login = service->Handle(
            {"POST", "/console/login", "", "application/x-www-form-urlencoded", "token=" + token, "", "127.0.0.1"});
        for (const auto& [name, value] : login.headers)
            if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
    }
    ~Installation() {
        service.reset();
        storage.reset();
        std::filesystem::remove_all(directory);
    }
};

Installation& Of(std::int64_t events) {
    static std::map<std::int64_t, std::unique_ptr<Installation>> installations;
    auto& installation = installations[events];
    if (!installation) installation = std::make_unique<Installation>(events);
    return *installation;
}

void BM_ConsolePage(benchmark::State& state, const std::string& page) {
    auto& installation = Of(state.range(0));
    for (auto _ : state) {
        const auto answer = installation.service->Handle({"GET", page, "", "", "", installation.cookie, "127.0.0.1"});
        if (answer.status != 200) state.SkipWithError(("status " + std::to_string(answer.status)).c_str());
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.counters["events"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(BM_ConsolePage, Events, std::string("/console/events"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsolePage, EventsByName, std::string("/console/events?name=GameOver"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsolePage, Overview, std::string("/console/"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsolePage, Levels, std::string("/console/levels"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsolePage, Session, std::string("/console/events?session=session-7"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsolePage, Requests, std::string("/console/requests?status=200"))
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
