#include "backend/connection_registry.hpp"

namespace backend {
namespace {

// Lower goes first; a busy connection never goes.
int Tier(ConnectionPhase phase) {
    switch (phase) {
        case ConnectionPhase::Idle:
            return 0;
        case ConnectionPhase::Handshake:
        case ConnectionPhase::Header:
            return 1;
        case ConnectionPhase::Body:
            return 2;
        case ConnectionPhase::Busy:
            break;
    }
    return -1;
}

}  // namespace

std::optional<ConnectionRegistry::Id> ConnectionRegistry::Admit(const std::string& client,
                                                                std::weak_ptr<Closable> connection) {
    std::shared_ptr<Closable> ownVictim, anyVictim;
    std::optional<Id> admitted;
    {
        std::lock_guard lock(lock_);
        bool room = true;
        if (!client.empty() && OpenFor(client) >= perClient_) room = TakeVictim(&client, ownVictim);
        if (room && entries_.size() >= total_) room = TakeVictim(nullptr, anyVictim);
        if (room) {
            admitted = next_++;
            entries_.emplace(*admitted, Entry{client, ConnectionPhase::Idle, std::chrono::steady_clock::now(),
                                              std::move(connection)});
            Count(client, +1);
        } else {
            ++tally_.refused;
        }
    }
    // Outside the lock: closing may end the connection, whose end removes it here.
    if (ownVictim) ownVictim->CloseForRoom();
    if (anyVictim) anyVictim->CloseForRoom();
    return admitted;
}

bool ConnectionRegistry::Attribute(Id id, const std::string& client) {
    std::shared_ptr<Closable> victim;
    {
        std::lock_guard lock(lock_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end() || entry->second.client == client) return true;
        if (OpenFor(client) >= perClient_ && !TakeVictim(&client, victim)) {
            ++tally_.refused;
            return false;
        }
        Count(entry->second.client, -1);
        entry->second.client = client;
        Count(client, +1);
    }
    if (victim) victim->CloseForRoom();
    return true;
}

void ConnectionRegistry::SetPhase(Id id, ConnectionPhase phase) {
    std::lock_guard lock(lock_);
    if (const auto entry = entries_.find(id); entry != entries_.end()) {
        entry->second.phase = phase;
        entry->second.since = std::chrono::steady_clock::now();
    }
}

void ConnectionRegistry::Remove(Id id) {
    std::lock_guard lock(lock_);
    if (const auto entry = entries_.find(id); entry != entries_.end()) {
        Count(entry->second.client, -1);
        entries_.erase(entry);
    }
}

std::size_t ConnectionRegistry::Open() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

std::vector<std::shared_ptr<Closable>> ConnectionRegistry::InPhases(
    std::initializer_list<ConnectionPhase> phases) const {
    std::vector<std::shared_ptr<Closable>> found;
    std::lock_guard lock(lock_);
    for (const auto& [id, entry] : entries_)
        for (const auto phase : phases)
            if (entry.phase == phase)
                if (auto connection = entry.connection.lock()) found.push_back(std::move(connection));
    return found;
}

ConnectionRegistry::Tally ConnectionRegistry::TakeTally() {
    std::lock_guard lock(lock_);
    return std::exchange(tally_, {});
}

std::size_t ConnectionRegistry::OpenFor(const std::string& client) const {
    const auto open = perClientOpen_.find(client);
    return open == perClientOpen_.end() ? 0 : open->second;
}

bool ConnectionRegistry::TakeVictim(const std::string* client, std::shared_ptr<Closable>& victim) {
    auto best = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (client && entry->second.client != *client) continue;
        const int tier = Tier(entry->second.phase);
        if (tier < 0) continue;
        if (best == entries_.end() || tier < Tier(best->second.phase) ||
            (tier == Tier(best->second.phase) && entry->second.since < best->second.since))
            best = entry;
    }
    if (best == entries_.end()) return false;
    victim = best->second.connection.lock();
    Count(best->second.client, -1);
    entries_.erase(best);
    ++tally_.closed;
    return true;
}

void ConnectionRegistry::Count(const std::string& client, int change) {
    if (client.empty()) return;
    auto& open = perClientOpen_[client];
    open = static_cast<std::size_t>(static_cast<long long>(open) + change);
    if (open == 0) perClientOpen_.erase(client);
}

}  // namespace backend
