#include "engine/core/main_thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::MainThread;
using enginetest::Journal;

void PostFromAnotherThread(std::function<void()> action) {
    std::thread([&] { EXPECT_TRUE(MainThread::Post(std::move(action))); }).join();
}

TEST(MainThreadQueue, RunsBetweenStartAndUpdateInPostingOrderAndStopsADrainAtAFailure) {
    Journal journal;  // outlives the application, whose teardown still writes to it
    engine::testing::TestApp app;
    engine::GameObject::Create("host")->AddComponent<enginetest::Recorder>(&journal, "host");
    EXPECT_TRUE(MainThread::IsCurrent());
    PostFromAnotherThread([&] {
        journal.push_back("first");
        // Posted while the queue drains: runs in the same drain, after what was queued.
        PostFromAnotherThread([&] { journal.push_back("posted while draining"); });
    });
    PostFromAnotherThread([&] { journal.push_back("second"); });
    EXPECT_EQ(journal, (Journal{"host.Awake", "host.OnEnable"}));  // nothing runs inside Post
    app.Frames(1);
    EXPECT_EQ(journal, (Journal{"host.Awake", "host.OnEnable", "host.Start", "first", "second", "posted while draining",
                                "host.Update", "host.LateUpdate"}));

    journal.clear();
    PostFromAnotherThread([] { throw std::runtime_error("posted action failed"); });
    PostFromAnotherThread([&] { journal.push_back("next frame"); });
    app.Frames(1);
    EXPECT_TRUE(app.LogContains("posted action failed"));
    EXPECT_EQ(journal, (Journal{"host.Update", "host.LateUpdate"}));
    journal.clear();
    app.Frames(1);
    EXPECT_EQ(journal, (Journal{"next frame", "host.Update", "host.LateUpdate"}));
}

// Counts its own release, so a test sees that no action is kept past its application.
struct Tally {
    std::shared_ptr<int> released = std::make_shared<int>(0);
    struct Token {
        explicit Token(std::shared_ptr<int> count) : released(std::move(count)) {}
        ~Token() { ++*released; }
        std::shared_ptr<int> released;
    };
    std::shared_ptr<Token> Make() const { return std::make_shared<Token>(released); }
};

TEST(MainThreadQueue, WithoutARunningApplicationPostsAreDroppedAndWhatIsQueuedAtShutdownIsReleasedUnrun) {
    Tally tally;
    int ran = 0;
    EXPECT_FALSE(MainThread::IsCurrent());
    EXPECT_FALSE(MainThread::Post([&ran, token = tally.Make()] { ++ran; }));
    EXPECT_EQ(*tally.released, 1);
    {
        engine::testing::TestApp app;
        // Posted before the first frame: waits for it.
        EXPECT_TRUE(MainThread::Post([&ran, token = tally.Make()] { ++ran; }));
        app.Frames(1);
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(MainThread::Post([&ran, token = tally.Make()] { ++ran; }));
        EXPECT_FALSE(MainThread::Post(nullptr));
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(*tally.released, 3);
    EXPECT_FALSE(MainThread::IsCurrent());
    EXPECT_FALSE(MainThread::Post([&ran] { ++ran; }));
    // The next application starts with an empty queue.
    engine::testing::TestApp next;
    next.Frames(1);
    EXPECT_EQ(ran, 1);
}

}  // namespace
