/*
 * Subscribers come and go here while the event is being raised: from inside a handler, by a
 * handler removing itself, and from eight threads at once. The handlers are lambdas that record
 * their calls, and each test compares that record, the subscriber count and the tokens afterwards.
 * Tokens are the only way to name a handler again, so they must be unique.
 */
#include "engine/core/event.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using engine::Event;
using engine::SubscriptionToken;

TEST(Event, HandlersMaySubscribeAndUnsubscribeWhileItIsRaised) {
    Event<int> event;
    std::vector<std::string> calls;
    // Captured by reference because the token exists only after the later Subscribe; it must be
    // filled before the first raise.
    SubscriptionToken second = 0;
    event.Subscribe([&](int value) {
        calls.push_back("first " + std::to_string(value));
        event.Unsubscribe(second);  // takes effect from the next raise
        event.Subscribe([&](int v) { calls.push_back("added " + std::to_string(v)); });
    });
    second = event.Subscribe([&](int value) { calls.push_back("second " + std::to_string(value)); });

    event.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1"}));
    calls.clear();
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "added 2"}));
    // The first handler, plus one "added" from each of the two raises.
    EXPECT_EQ(event.Count(), 3u);
}

TEST(Event, AHandlerMayUnsubscribeItself) {
    Event<> event;
    int calls = 0;
    SubscriptionToken self = 0;
    self = event.Subscribe([&] {
        ++calls;
        event.Unsubscribe(self);
    });
    event.Raise();
    event.Raise();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(event.Empty());
    event.Unsubscribe(self);  // an unknown token is ignored
}

TEST(Event, SubscribingFromSeveralThreadsWhileRaisingLosesNoSubscriber) {
    Event<> event;
    std::atomic<int> calls{0};
    constexpr int kThreads = 8, kEach = 500;
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done) event.Raise();
    });
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes only its own inner vector and needs no lock.
    std::vector<std::vector<SubscriptionToken>> tokens(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) tokens[t].push_back(event.Subscribe([&] { ++calls; }));
        });
    for (auto& thread : threads) thread.join();
    done = true;
    raiser.join();

    EXPECT_EQ(event.Count(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<SubscriptionToken> all;
    for (const auto& list : tokens) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a token was handed out twice";
    // The raiser must be joined first, or its raises would add to the 8 * 500 = 4000 calls
    // expected below.
    calls = 0;
    event.Raise();
    EXPECT_EQ(calls, kThreads * kEach);
}

}  // namespace
