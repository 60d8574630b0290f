// One libpq connection with its statements prepared once and kept, and the uses of them.
// Parameters are always bound, never spliced into SQL text; they and the results travel in
// binary form, so a client's bytes (not always UTF-8, sometimes NUL) reach bytea columns as
// they were sent.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace backend {

// A failure the database reported; `state` is its SQLSTATE ("40P01": a deadlock, ...).
class PostgresError : public std::runtime_error {
public:
    PostgresError(const std::string& message, std::string state)
        : std::runtime_error(message), state_(std::move(state)) {}
    const std::string& state() const { return state_; }
    // A conflict with another transaction that running it again resolves.
    bool Retryable() const { return state_ == "40001" || state_ == "40P01"; }

private:
    std::string state_;
};

class PostgresConnection;

// One execution of a prepared statement: bound, run at the first Step, then read row by row.
class PostgresUse {
public:
    PostgresUse(PostgresConnection& connection, const char* sql) : connection_(connection), sql_(sql) {}
    ~PostgresUse();
    PostgresUse(const PostgresUse&) = delete;
    PostgresUse& operator=(const PostgresUse&) = delete;

    // Parameters in the order of $1, $2, ...
    PostgresUse& Bind(std::string_view text);
    PostgresUse& Bind(std::int64_t value);
    // True while a row is there to read.
    bool Step();
    std::string Text(int column) const;
    std::int64_t Int(int column) const;
    bool Null(int column) const;
    // Rows the statement inserted, changed or removed.
    std::int64_t Affected();

private:
    void Run();

    PostgresConnection& connection_;
    const char* sql_;
    std::vector<std::string> values_;
    std::vector<unsigned> types_;
    pg_result* result_ = nullptr;
    int row_ = -1;
};

class PostgresConnection {
public:
    // `url`: a libpq connection URL or string. Throws std::runtime_error when it cannot connect.
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Reconnects when the connection was lost (the server restarted, the network failed);
    // throws when it still cannot.
    void EnsureConnected();

    PostgresUse Query(const char* sql) { return PostgresUse(*this, sql); }
    // Runs statements without parameters (several, separated by ';').
    void Execute(const char* sql);

    // Runs `work` in one transaction, committed when it returns and rolled back when it
    // throws; run again (up to a few times) when it lost a conflict with another one.
    template <class Work>
    auto Transaction(Work&& work) {
        for (int attempt = 1;; ++attempt) {
            Execute("BEGIN");
            try {
                auto result = work();
                Execute("COMMIT");
                return result;
            } catch (const PostgresError& error) {
                RollBack();
                if (!error.Retryable() || attempt == kAttempts) throw;
            } catch (...) {
                RollBack();
                throw;
            }
        }
    }

private:
    friend class PostgresUse;
    static constexpr int kAttempts = 5;

    // The name of `sql`'s statement on this connection, prepared on first use.
    const std::string& Prepared(const char* sql, const std::vector<unsigned>& types);
    // Throws PostgresError when `result` is a failure, freeing it then; a success stays the caller's.
    void Verify(pg_result* result) const;
    void RollBack();

    std::string url_;
    pg_conn* connection_ = nullptr;
    std::unordered_map<const char*, std::string> prepared_;
};

// `url` with any password it holds replaced by "***", for messages and logs.
std::string RedactedPostgresUrl(std::string_view url);

}  // namespace backend
