// The open connections of the transport, for its caps: at most so many in all and per client,
// making room by closing the connection that waits longest without a request in progress
// (an idle keep-alive one first, then one still in its handshake or header, then one still
// sending its body) rather than refusing a newcomer. Thread-safe; no I/O of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace backend {

enum class ConnectionPhase {
    Idle,       // waiting for a request's first byte
    Handshake,  // TLS
    Header,     // a request's header is arriving
    Body,       // its body is arriving
    Busy,       // being answered: never closed to make room
};

class Closable {
public:
    virtual ~Closable() = default;
    // Closes the connection soon, from any thread.
    virtual void CloseForRoom() = 0;
    // Closes it soon unless, by then, a request has begun to arrive on it.
    virtual void CloseIfStillIdle() = 0;
};

class ConnectionRegistry {
public:
    using Id = std::uint64_t;
    struct Tally {
        std::uint64_t refused = 0;  // connections or requests turned away
        std::uint64_t closed = 0;   // connections closed to make room
    };

    ConnectionRegistry(std::size_t total, std::size_t perClient) : total_(total), perClient_(perClient) {}

    // Admits a connection from `client` (empty: not yet known, counted in the total only),
    // closing another to make room when a cap is reached; none when nothing could be closed.
    std::optional<Id> Admit(const std::string& client, std::weak_ptr<Closable> connection);
    // Counts the connection against `client` from now on (a proxied request's own client);
    // false when that client is at its cap and nothing of its own could be closed.
    bool Attribute(Id id, const std::string& client);
    void SetPhase(Id id, ConnectionPhase phase);
    void Remove(Id id);

    std::size_t Open() const;
    // The connections in any of `phases`, for a drain.
    std::vector<std::shared_ptr<Closable>> InPhases(std::initializer_list<ConnectionPhase> phases) const;
    // What happened since the last call.
    Tally TakeTally();

private:
    struct Entry {
        std::string client;
        ConnectionPhase phase = ConnectionPhase::Idle;
        std::chrono::steady_clock::time_point since;
        std::weak_ptr<Closable> connection;
    };

    // Takes the best connection to close among `client`'s (or everyone's, when none) out of
    // the table, to be closed once the lock is let go; false when each of them is busy.
    bool TakeVictim(const std::string* client, std::shared_ptr<Closable>& victim);
    std::size_t OpenFor(const std::string& client) const;
    void Count(const std::string& client, int change);

    const std::size_t total_, perClient_;
    mutable std::mutex lock_;
    Id next_ = 1;
    std::unordered_map<Id, Entry> entries_;
    std::unordered_map<std::string, std::size_t> perClientOpen_;
    Tally tally_;
};

}  // namespace backend
