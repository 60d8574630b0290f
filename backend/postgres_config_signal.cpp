#include "backend/postgres_config_signal.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <stdexcept>

#include "backend/postgres_connection.hpp"

namespace backend {
namespace {

using namespace std::chrono_literals;

// A listening connection that a network lost without a word would look quiet forever: after a
// quiet spell the watch asks the server something and counts it lost without an answer in time.
constexpr auto kAnswerLimit = 5s;

class PostgresConfigSignal final : public ConfigSignal {
public:
    explicit PostgresConfigSignal(std::string url) : url_(std::move(url)) {}
    ~PostgresConfigSignal() override { PQfinish(connection_); }
    PostgresConfigSignal(const PostgresConfigSignal&) = delete;
    PostgresConfigSignal& operator=(const PostgresConfigSignal&) = delete;

    void Open() override {
        PQfinish(connection_);
        const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"5", "tarvo-backend config watch", url_.c_str(), nullptr};
        connection_ = PQconnectdbParams(keywords, values, 1);
        if (!connection_ || PQstatus(connection_) != CONNECTION_OK)
            throw std::runtime_error("cannot reach " + RedactedPostgresUrl(url_) + ": " + Reason());
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
        Run((std::string("LISTEN ") + kConfigChannel).c_str(), PGRES_COMMAND_OK);
    }

    std::vector<StoredConfig> Read() override {
        // Notices of commits after this read's snapshot may arrive during it: they stay queued
        // and bring another read.
        PGresult* result = Run("SELECT package, platform, kind, document FROM app_config", PGRES_TUPLES_OK);
        std::vector<StoredConfig> configs;
        for (int row = 0; row < PQntuples(result); ++row) {
            const auto text = [&](int column) {
                return std::string(PQgetvalue(result, row, column),
                                   static_cast<std::size_t>(PQgetlength(result, row, column)));
            };
            if (const auto kind = ConfigKindFromName(text(2))) configs.push_back({{text(0), text(1)}, *kind, text(3)});
        }
        PQclear(result);
        return configs;
    }

    bool WaitForChange(int wake, std::chrono::milliseconds limit) override {
        if (TakeNotices()) return true;
        pollfd waits[] = {{wake, POLLIN, 0}, {PQsocket(connection_), POLLIN, 0}};
        const int ready = poll(waits, 2, static_cast<int>(limit.count()));
        if (ready > 0 && (waits[0].revents & POLLIN)) return false;
        if (ready > 0) {
            if (!PQconsumeInput(connection_)) throw Lost();
            return TakeNotices();
        }
        Probe();
        return TakeNotices();
    }

private:
    std::string Reason() const {
        std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        return message;
    }
    std::runtime_error Lost() const {
        return std::runtime_error("the listening connection to " + RedactedPostgresUrl(url_) + " is lost: " + Reason());
    }

    PGresult* Run(const char* sql, ExecStatusType expected) {
        PGresult* result = PQexec(connection_, sql);
        if (PQresultStatus(result) != expected) {
            PQclear(result);
            throw Lost();
        }
        if (expected == PGRES_COMMAND_OK) {
            PQclear(result);
            return nullptr;
        }
        return result;
    }

    bool TakeNotices() {
        if (PQstatus(connection_) != CONNECTION_OK) throw Lost();
        bool any = false;
        while (PGnotify* notice = PQnotifies(connection_)) {
            any = true;
            PQfreemem(notice);
        }
        return any;
    }

    // Asks without waiting on the socket past the limit, which a lost network never closes.
    void Probe() {
        if (!PQsendQuery(connection_, "SELECT 1")) throw Lost();
        const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
        for (;;) {
            while (!PQisBusy(connection_)) {
                PGresult* result = PQgetResult(connection_);
                if (!result) return;
                const bool failed = PQresultStatus(result) != PGRES_TUPLES_OK;
                PQclear(result);
                if (failed) throw Lost();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{PQsocket(connection_), POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the listening connection to " + RedactedPostgresUrl(url_) +
                                         " did not answer within " + std::to_string(kAnswerLimit.count()) + " s");
            if (!PQconsumeInput(connection_)) throw Lost();
        }
    }

    std::string url_;
    PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<ConfigSignal> MakePostgresConfigSignal(const std::string& url) {
    return std::make_unique<PostgresConfigSignal>(url);
}

}  // namespace backend
