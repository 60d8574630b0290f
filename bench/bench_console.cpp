// The console's pages over a million stored events, beside the same pages over a thousand:
// each page is the service's whole answer (storage queries and the HTML), as a browser
// gets it, on the SQLite storage, and on PostgreSQL too when TARVO_BENCH_POSTGRES names an
// empty database (postgresql://...). The ratio shows whether a page's cost grows with the data.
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
void Fill(backend::Storage& storage, std::int64_t events, const std::string& package) {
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
                                  package,
                                  "Google_PlayStore",
                                  "1.0.0",
                                  backend::HashToken("device" + std::to_string(device)),
                                  package + "-session-" + std::to_string(batch / 4),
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

// Each size is an application of its own, so that both can share one PostgreSQL database.
std::string Package(std::int64_t events) { return "com.bench.e" + std::to_string(events); }

struct Installation {
    std::filesystem::path directory;
    std::unique_ptr<backend::Storage> storage;
    std::unique_ptr<backend::Service> service;
    std::string cookie;

    Installation(std::int64_t events, bool postgres)
        : directory(std::filesystem::temp_directory_path() /
                    ("bench-console-" + std::to_string(getpid()) + "-" + std::to_string(events))) {
        std::filesystem::remove_all(directory);
        storage = postgres ? backend::OpenPostgresStorage(std::getenv("TARVO_BENCH_POSTGRES"))
                           : backend::OpenSqliteStorage(directory);
        service = std::make_unique<backend::Service>(*storage, backend::ServiceSettings{"https://127.0.0.1:9", "salt"});
        Fill(*storage, events, Package(events));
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

// The PostgreSQL database holds both sizes at once: the thousand are another application's.
Installation& Of(std::int64_t events, bool postgres) {
    static std::map<std::pair<std::int64_t, bool>, std::unique_ptr<Installation>> installations;
    auto& installation = installations[{events, postgres}];
    if (!installation) installation = std::make_unique<Installation>(events, postgres);
    return *installation;
}

void BM_ConsolePage(benchmark::State& state, const std::string& page, bool postgres) {
    auto& installation = Of(state.range(0), postgres);
    const std::string package = Package(state.range(0));
    std::string target = page;
    if (const auto at = target.find("SESSION"); at != std::string::npos) target.replace(at, 7, package + "-session-7");
    target += target.find('?') == std::string::npos ? '?' : '&';
    target += "app=" + package + "%2FGoogle_PlayStore";
    for (auto _ : state) {
        const auto answer = installation.service->Handle({"GET", target, "", "", "", installation.cookie, "127.0.0.1"});
        if (answer.status != 200) state.SkipWithError(("status " + std::to_string(answer.status)).c_str());
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.counters["events"] = static_cast<double>(state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, std::string> pages[] = {
        {"Events", "/console/events"},
        {"EventsByName", "/console/events?name=GameOver"},
        {"Overview", "/console/"},
        {"Levels", "/console/levels"},
        {"Session", "/console/events?session=SESSION"},
        {"Requests", "/console/requests?status=200"},
    };
    for (const bool postgres : {false, true}) {
        if (postgres && !std::getenv("TARVO_BENCH_POSTGRES")) continue;
        for (const auto& [name, page] : pages)
            benchmark::RegisterBenchmark(
                (std::string("BM_ConsolePage/") + (postgres ? "PostgreSQL/" : "SQLite/") + name).c_str(),
                [page = page, postgres](benchmark::State& state) { BM_ConsolePage(state, page, postgres); })
                ->Arg(1000)
                ->Arg(1000000)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
