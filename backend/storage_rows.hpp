// What the storages share whatever their database: a pool of connections, and reading the
// rows of their queries into records. `Row` is a statement's use with Step(), Text(column)
// and Int(column); the columns come in the order each reader names.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/storage.hpp"

namespace backend::storage_rows {

// Connections that one call at a time each has to itself.
template <class Connection>
class ConnectionPool {
public:
    explicit ConnectionPool(std::vector<std::unique_ptr<Connection>> connections)
        : size_(connections.size()), idle_(std::move(connections)) {}

    std::size_t size() const { return size_; }

    // Runs `work` on a connection of its own, waiting for one to be free.
    template <class Work>
    auto Run(Work&& work) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(lock_);
            free_.wait(lock, [&] { return !idle_.empty(); });
            connection = std::move(idle_.back());
            idle_.pop_back();
        }
        struct GiveBack {
            ConnectionPool& owner;
            std::unique_ptr<Connection>& connection;
            ~GiveBack() {
                {
                    std::lock_guard lock(owner.lock_);
                    owner.idle_.push_back(std::move(connection));
                }
                owner.free_.notify_one();
            }
        } giveBack{*this, connection};
        return work(*connection);
    }

private:
    const std::size_t size_;
    std::mutex lock_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// project_id, project_version, platform, device, version, device_digest from `first` on.
template <class Row>
SessionInfo SessionOf(const Row& row, int first) {
    return {row.Text(first),     row.Text(first + 1), row.Text(first + 2),
            row.Text(first + 3), row.Text(first + 4), row.Text(first + 5)};
}

// The session's six columns, then id, created, the count of its events and the last one's time.
template <class Row>
std::vector<SessionRecord> ReadSessions(Row& select) {
    std::vector<SessionRecord> sessions;
    while (select.Step())
        sessions.push_back({select.Text(6), select.Text(7), SessionOf(select, 0), select.Int(8), select.Text(9)});
    return sessions;
}

// id, package, created, last_used, console (0 or 1).
template <class Row>
std::vector<TokenRecord> ReadTokens(Row& select) {
    std::vector<TokenRecord> tokens;
    while (select.Step())
        tokens.push_back({select.Int(0), select.Text(1), select.Text(2), select.Text(3), select.Int(4) != 0});
    return tokens;
}

// The first column of every row.
template <class Row>
std::vector<std::string> ReadTexts(Row& select) {
    std::vector<std::string> texts;
    while (select.Step()) texts.push_back(select.Text(0));
    return texts;
}

// time, provider, session, name, params, kind.
template <class Row>
std::vector<AnalyticsEvent> ReadEvents(Row& select) {
    std::vector<AnalyticsEvent> events;
    while (select.Step())
        events.push_back(
            {select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4), select.Text(5)});
    return events;
}

// day, name, the counts from flurry and from the engine, the devices.
template <class Row>
std::vector<AnalyticsCount> ReadCounts(Row& select) {
    std::vector<AnalyticsCount> counts;
    while (select.Step())
        counts.push_back({select.Text(0), select.Text(1), select.Int(2), select.Int(3), select.Int(4)});
    return counts;
}

// A journal entry's form field names as stored: a JSON array.
std::string FieldsText(const std::vector<std::string>& fields);
std::vector<std::string> FieldsFromText(const std::string& text);

// time, method, target, status, fields, device_id, user_id.
template <class Row>
std::vector<JournalEntry> ReadJournal(Row& select) {
    std::vector<JournalEntry> entries;
    while (select.Step())
        entries.push_back({select.Text(0), select.Text(1), select.Text(2), static_cast<int>(select.Int(3)),
                           FieldsFromText(select.Text(4)), select.Text(5), select.Text(6)});
    return entries;
}

}  // namespace backend::storage_rows
