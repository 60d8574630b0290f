// Also run under ThreadSanitizer: a build configured with -DHEXA_SANITIZE_THREAD=ON runs this test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/testing/test_app.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::TarvoManager;

// Eight threads post 500 actions each, 4000 in all, while frames are running. Order is checked
// within each thread only, as nothing fixes the order between threads.
TEST(RunOnMainThread, ManyThreadsEachActionRunsOnceInPostingOrderOnTheMainThread) {
    engine::testing::TestApp app;
    sdk_test::PlaceManager({});
    const auto mainThread = std::this_thread::get_id();
    constexpr int kThreads = 8;
    constexpr int kActionsPerThread = 500;

    // Written only by the actions, which must all run on the main thread.
    std::vector<std::vector<int>> ranByThread(kThreads);
    // A plain int without a lock, so an action run on a posting thread would also show up as a
    // data race under ThreadSanitizer.
    int offMainThread = 0;
    // Holds the posters back until all of them exist, so that their posts really overlap.
    std::atomic<bool> go{false};
    std::atomic<int> postersDone{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kActionsPerThread; ++i) {
                TarvoManager::RunOnMainThread([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMainThread;
                    ranByThread[t].push_back(i);
                });
                // Yields at 0, 64, 128 and so on up to 448, which mixes the threads' posts more.
                if (i % 64 == 0) std::this_thread::yield();
            }
            postersDone.fetch_add(1);
        });
    }
    go = true;
    // Frames run while the posters are still posting.
    int frames = 0;
    // The frame limit ends the loop even if the posters are slow; the joins below wait for the
    // rest.
    while (postersDone.load() < kThreads && frames < 100000) {
        app.Frames(1);
        ++frames;
    }
    for (auto& poster : posters) poster.join();
    // Actions posted after the loop's last frame are still queued. After the joins no more can
    // arrive, so this one frame must run them all.
    app.Frames(1);

    EXPECT_EQ(offMainThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // The size must be right before the lists are indexed, and it also catches lost or
        // repeated actions.
        ASSERT_EQ(ranByThread[t].size(), static_cast<std::size_t>(kActionsPerThread));
        for (int i = 0; i < kActionsPerThread; ++i) ASSERT_EQ(ranByThread[t][i], i);
    }
}
