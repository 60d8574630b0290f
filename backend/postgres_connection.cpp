#include "backend/postgres_connection.hpp"

#include <libpq-fe.h>

#include <regex>

namespace backend {
namespace {

// Type identifiers of the server's built-in types, fixed since its first releases.
constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20;

std::string Reason(const PGconn* connection) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
}

std::uint64_t BigEndian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

std::string RedactedPostgresUrl(std::string_view url) {
    static const std::regex inAuthority(R"(^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@)");
    static const std::regex asParameter(R"(([?&\s]|^)password\s*=\s*('[^']*'|[^&\s]*))");
    std::string text = std::regex_replace(std::string(url), inAuthority, "$1:***@");
    return std::regex_replace(text, asParameter, "$1password=***");
}

PostgresConnection::PostgresConnection(const std::string& url) : url_(url) {
    // The URL's own values win over these defaults: libpq keeps the last value of a keyword.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "tarvo-backend", url.c_str(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (!connection_) throw std::runtime_error("cannot reach " + RedactedPostgresUrl(url_) + ": out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string reason = Reason(connection_);
        PQfinish(connection_);
        throw std::runtime_error("cannot reach " + RedactedPostgresUrl(url_) + ": " + reason);
    }
    // The server's notices (a table already there, ...) are not the operator's business.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

void PostgresConnection::EnsureConnected() {
    // An idle connection the server closed (a restart, an administrator) has its farewell
    // waiting unread; reading it now finds it lost before a statement fails on it.
    // The first read may take the farewell message and only the next the end of the stream.
    for (int read = 0; read < 2 && PQstatus(connection_) == CONNECTION_OK; ++read) PQconsumeInput(connection_);
    if (PQstatus(connection_) == CONNECTION_OK) return;
    prepared_.clear();  // they went with the old session
    PQreset(connection_);
    if (PQstatus(connection_) != CONNECTION_OK)
        throw std::runtime_error("the database " + RedactedPostgresUrl(url_) + " is unreachable: " +
                                 Reason(connection_));
}

void PostgresConnection::Execute(const char* sql) {
    PGresult* result = PQexec(connection_, sql);
    Verify(result);
    PQclear(result);
}

void PostgresConnection::RollBack() {
    if (PQstatus(connection_) == CONNECTION_OK) PQclear(PQexec(connection_, "ROLLBACK"));
}

void PostgresConnection::Verify(pg_result* result) const {
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty()) message = Reason(connection_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string code = state ? state : "";
    PQclear(result);
    throw PostgresError("database: " + message, std::move(code));
}

const std::string& PostgresConnection::Prepared(const char* sql, const std::vector<unsigned>& types) {
    const auto found = prepared_.find(sql);
    if (found != prepared_.end()) return found->second;
    std::string name = "s" + std::to_string(prepared_.size() + 1);
    const std::vector<Oid> oids(types.begin(), types.end());
    PGresult* result = PQprepare(connection_, name.c_str(), sql, static_cast<int>(oids.size()), oids.data());
    Verify(result);
    PQclear(result);
    return prepared_.emplace(sql, std::move(name)).first->second;
}

PostgresUse::~PostgresUse() { PQclear(result_); }

PostgresUse& PostgresUse::Bind(std::string_view text) {
    values_.emplace_back(text);
    types_.push_back(0);  // the server infers text or bytea from where it is used
    return *this;
}

PostgresUse& PostgresUse::Bind(std::int64_t value) {
    std::string bytes(8, '\0');
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i, bits >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xff);
    values_.push_back(std::move(bytes));
    types_.push_back(kInt8);
    return *this;
}

void PostgresUse::Run() {
    const std::string& name = connection_.Prepared(sql_, types_);
    std::vector<const char*> values;
    std::vector<int> lengths, formats(values_.size(), 1);
    for (const auto& value : values_) {
        values.push_back(value.data());
        lengths.push_back(static_cast<int>(value.size()));
    }
    PGresult* result = PQexecPrepared(connection_.connection_, name.c_str(), static_cast<int>(values.size()),
                                      values.data(), lengths.data(), formats.data(), 1);
    connection_.Verify(result);
    result_ = result;
}

bool PostgresUse::Step() {
    if (!result_) Run();
    return ++row_ < PQntuples(result_);
}

std::int64_t PostgresUse::Affected() {
    if (!result_) Run();
    const char* count = PQcmdTuples(result_);
    return *count ? std::stoll(count) : 0;
}

bool PostgresUse::Null(int column) const { return PQgetisnull(result_, row_, column) != 0; }

std::string PostgresUse::Text(int column) const {
    if (Null(column)) return "";
    return {PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column))};
}

std::int64_t PostgresUse::Int(int column) const {
    if (Null(column)) return 0;
    const char* bytes = PQgetvalue(result_, row_, column);
    const auto type = PQftype(result_, column);
    const int length = PQgetlength(result_, row_, column);
    if ((type == kInt8 && length == 8) || (type == kInt4 && length == 4) || (type == kInt2 && length == 2)) {
        // Sign-extend the big-endian two's complement value to 64 bits.
        const unsigned shift = 64 - 8 * static_cast<unsigned>(length);
        return static_cast<std::int64_t>(BigEndian(bytes, length) << shift) >> shift;
    }
    throw std::runtime_error("database: column " + std::to_string(column) + " is not a whole number");
}

}  // namespace backend
