// Events with subscriber lists that are replaced atomically: subscribing is safe from
// any thread, and raising walks a snapshot so handlers may (un)subscribe while it runs.
#pragma once

#include <atomic>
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

    // Copies the list, extends the copy and publishes it. The lock keeps two writers from copying
    // the same list and losing one change; Raise does not take it.
    SubscriptionToken Subscribe(Handler handler) {
        std::lock_guard lock(writeMutex_);
        auto next = std::make_shared<List>(*subscribers_.load());
        // The first token is 1, so 0 can stand for no subscription.
        const SubscriptionToken token = ++lastToken_;
        next->push_back({token, std::move(handler)});
        subscribers_.store(std::move(next));
        return token;
    }

    void Unsubscribe(SubscriptionToken token) {
        std::lock_guard lock(writeMutex_);
        auto next = std::make_shared<List>(*subscribers_.load());
        std::erase_if(*next, [token](const Entry& entry) { return entry.token == token; });
        subscribers_.store(std::move(next));
    }

    bool Empty() const { return subscribers_.load()->empty(); }
    std::size_t Count() const { return subscribers_.load()->size(); }

    // A handler added during the walk is first called by the next Raise, and one removed during it
    // still runs this time. Arguments are not moved, since later handlers need them too. An
    // exception from a handler leaves the rest uncalled.
    void Raise(Args... args) const {
        const auto snapshot = subscribers_.load();
        for (const auto& entry : *snapshot) entry.handler(args...);
    }

private:
    struct Entry {
        SubscriptionToken token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    std::atomic<std::shared_ptr<const List>> subscribers_;
    std::mutex writeMutex_;
    SubscriptionToken lastToken_ = 0;
};

}  // namespace engine
