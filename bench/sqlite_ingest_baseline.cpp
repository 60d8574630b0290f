// The load benchmark's baseline for event ingest, and its filler: SQLite itself storing the
// rows a batch of the analytics providers becomes (its batch row and one row per event, in the
// service's own schema), one transaction per batch through statements prepared once, on one
// thread, WAL with synchronous=NORMAL as the service opens it.
//
//   sqlite_ingest_baseline DATA_DIR EVENTS EVENTS_PER_BATCH
//
// Prints one JSON line: the events stored, the seconds taken and the events per second.
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "backend/storage.hpp"
#include "backend/utc_time.hpp"

namespace {

struct Statement {
    Statement(sqlite3* db, const char* sql) : db(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Text(int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Int(int index, long long value) {
        sqlite3_bind_int64(statement, index, value);
        return *this;
    }
    void Run() {
        const int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (result != SQLITE_DONE && result != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
    }

    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
};

void Execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

long long Number(const char* text) {
    long long value = 0;
    const auto end = text + std::char_traits<char>::length(text);
    if (std::from_chars(text, end, value).ptr != end || value < 1) throw std::invalid_argument(text);
    return value;
}

std::string Hex(std::mt19937_64& random, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i) text += kDigits[random() % 16];
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA_DIR EVENTS EVENTS_PER_BATCH\n", argv[0]);
        return 2;
    }
    try {
        const long long events = Number(argv[2]);
        const long long perBatch = Number(argv[3]);
        // The service's schema, made or migrated as the service does.
        backend::OpenSqliteStorage(argv[1], backend::OpenMode::CreateIfMissing, 1).reset();

        sqlite3* db = nullptr;
        const std::string file = std::string(argv[1]) + "/backend.sqlite3";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file);
        Execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        {
            Statement batchRow(db,
                               "INSERT INTO ingest_batches (id, provider, package, platform, app_version, "
                               "device_digest, session, received) VALUES (?1, 'flurry', 'com.tarvo.hexabrawl', "
                               "'Google_PlayStore', '1.0', ?2, ?3, ?4) ON CONFLICT (id) DO NOTHING RETURNING id");
            Statement eventRow(db,
                               "INSERT INTO analytics_events (batch_id, seq, time, name, params, kind) "
                               "VALUES (?1, ?2, '2026-12-31T17:00:00.123Z', 'LevelFinish', "
                               "'{\"hero\":\"2\",\"level\":\"5\"}', 'event')");
            Statement begin(db, "BEGIN IMMEDIATE");
            Statement commit(db, "COMMIT");
            std::mt19937_64 random(std::random_device{}());
            const auto start = std::chrono::steady_clock::now();
            for (long long stored = 0; stored < events;) {
                const std::string batch = Hex(random, 32);
                begin.Run();
                batchRow.Text(1, batch).Text(2, Hex(random, 64)).Text(3, Hex(random, 32)).Text(4, backend::NowUtc()).Run();
                for (long long seq = 1; seq <= perBatch && stored < events; ++seq, ++stored)
                    eventRow.Text(1, batch).Int(2, seq).Run();
                commit.Run();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("{\"events\":%lld,\"seconds\":%.3f,\"events_per_second\":%.0f}\n", events, seconds,
                        static_cast<double>(events) / seconds);
        }
        sqlite3_close(db);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sqlite_ingest_baseline: %s\n", error.what());
        return 1;
    }
    return 0;
}
