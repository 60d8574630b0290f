// Events with subscriber lists that are replaced whole: subscribing is safe from any thread,
// and raising walks a snapshot so handlers may (un)subscribe while it runs. The snapshot is
// copied under a mutex rather than through atomic<shared_ptr>, whose lock bit the thread
// sanitizer cannot see; uncontended, the copy costs the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

using SubscriptionToken = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Starts with an empty list rather than null, so readers can dereference without a check.
    Event() : subscribers_(std::make_shared<const List>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    SubscriptionToken Subscribe(Handler handler) {
        std::lock_guard lock(writeMutex_);
        auto next = std::make_shared<List>(*Snapshot());
        const SubscriptionToken token = ++lastToken_;
        next->push_back({token, std::move(handler)});
        Replace(std::move(next));
        return token;
    }

    void Unsubscribe(SubscriptionToken token) {
        std::lock_guard lock(writeMutex_);
        auto next = std::make_shared<List>(*Snapshot());
        std::erase_if(*next, [token](const Entry& entry) { return entry.token == token; });
        Replace(std::move(next));
    }

    bool Empty() const { return Snapshot()->empty(); }
    std::size_t Count() const { return Snapshot()->size(); }

    void Raise(Args... args) const {
        const auto snapshot = Snapshot();
        for (const auto& entry : *snapshot) entry.handler(args...);
    }

private:
    struct Entry {
        SubscriptionToken token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(listMutex_);
        return subscribers_;
    }
    // The old list goes with `next`, after the lock: its handlers' captures may be anything.
    void Replace(std::shared_ptr<const List> next) {
        std::lock_guard lock(listMutex_);
        subscribers_.swap(next);
    }

    std::shared_ptr<const List> subscribers_;
    mutable std::mutex listMutex_;  // guards subscribers_ itself, held only to copy or swap it
    std::mutex writeMutex_;         // one subscriber change at a time
    SubscriptionToken lastToken_ = 0;
};

}  // namespace engine
