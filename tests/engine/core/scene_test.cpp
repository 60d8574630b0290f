/*
 * Scene changes are requested, then frames are run one by one, and the tests check which scene is
 * active, which objects are alive and how often each scene was built. LoadSceneNow puts each test
 * in scene A at once, while LoadScene and LoadSceneAsync only file a request that a later
 * app.Frames call carries out at the end of a frame. Each test makes its own TestApp first and
 * registers its scenes after it, before anything is loaded.
 */
#include "engine/core/scene.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::GameObject;
using engine::SceneManager;
using engine::testing::TestApp;
using enginetest::Frame;

// Three scenes, each building one object named after itself; counts the builds.
class Scenes {
public:
    // The registered callbacks capture this, so the object must stay where it is and outlive every
    // load that can still run.
    Scenes() {
        for (const char* name : {"A", "B", "C"})
            SceneManager::RegisterScene(name, [this, name] {
                ++builds[name];
                GameObject::Create(std::string("in ") + name);
            });
    }
    std::map<std::string, int> builds;
};

TEST(Scenes, TheLastRequestOfAFrameWinsAndTakesEffectAtItsEnd) {
    TestApp app;
    Scenes scenes;
    app.world().LoadSceneNow("A");
    SceneManager::LoadScene("B");
    SceneManager::LoadScene("C");
    SceneManager::LoadScene("Nowhere");  // unknown: logged, and the pending request stands
    // Still A, with its object alive: the three requests change nothing until the frame below
    // ends.
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_NE(GameObject::Find("in A"), nullptr);
    app.Frames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "C");
    // operator[] inserts a 0 for a missing name, so a scene that was never built compares equal to
    // 0.
    EXPECT_EQ(scenes.builds["B"], 0);
    EXPECT_EQ(scenes.builds["C"], 1);
    EXPECT_EQ(GameObject::Find("in A"), nullptr);
    EXPECT_NE(GameObject::Find("in C"), nullptr);
    EXPECT_TRUE(app.LogContains("Scene 'Nowhere' couldn't be loaded because it is not registered"));
    app.Frames(1);
    EXPECT_EQ(scenes.builds["C"], 1);  // a request is used once
}

TEST(Scenes, ObjectsMarkedToSurviveKeepTheirChildrenComponentsAndRoutines) {
    TestApp app;
    Scenes scenes;
    app.world().LoadSceneNow("A");
    auto* keeper = enginetest::MakeHost("keeper");
    auto* child = GameObject::Create("child", keeper->gameObject());
    GameObject::DontDestroyOnLoad(child);  // marks the root it belongs to
    // Belongs to no surviving root, so it goes with scene A; the Ref then tests false instead of
    // dangling.
    engine::Ref<GameObject> leaving(GameObject::Create("leaving"));
    int steps = 0;
    // The counter is passed as a parameter because a coroutine copies its parameters into its own
    // frame, while captures would stay in the lambda, a temporary that is gone after this
    // statement.
    keeper->StartRoutine([](int* s) -> engine::Routine {
        for (;;) {
            ++*s;
            co_yield nullptr;
        }
    }(&steps));

    SceneManager::LoadScene("B");
    app.Frames(2);
    EXPECT_FALSE(leaving);
    EXPECT_EQ(GameObject::Find("keeper"), keeper->gameObject());
    EXPECT_EQ(GameObject::Find("child"), child);
    EXPECT_TRUE(child->SurvivesSceneLoad());
    // One step when the routine starts and one in each of the two frames, so the scene switch
    // costs it no turn.
    EXPECT_EQ(steps, 3);
}

TEST(Scenes, AnAsyncLoadHeldBackStopsAtPointNineUntilActivationIsAllowed) {
    TestApp app;
    Scenes scenes;
    app.world().LoadSceneNow("A");
    auto load = SceneManager::LoadSceneAsync("B");
    ASSERT_NE(load, nullptr);
    load->allowSceneActivation = false;
    int completedAt = -1, succeededAt = -1;
    load->completed.Subscribe([&](engine::AsyncOperation&) { completedAt = Frame(); });
    load->completion().Then([&](const engine::AsyncResult<void>& done) {
        if (done.Succeeded()) succeededAt = Frame();
    });
    // The timeout wraps the completion and leaves the load itself alone. It runs out after 60 of
    // the 100 frames below, at 60 frames to the second.
    const auto timed = engine::WithTimeout(load->completion(), 1.0, engine::TimeKind::Game);

    float previous = load->progress();
    for (int frame = 1; frame <= 100; ++frame) {
        app.Frames(1);
        // While activation is held back, progress may rise or rest but never fall, and it may not
        // pass 0.9 in any frame.
        ASSERT_GE(load->progress(), previous);
        ASSERT_LE(load->progress(), 0.9f);
        previous = load->progress();
    }
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(timed.Error(), "timed out after 1 s");  // held back: only the wait gives up
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_EQ(scenes.builds["B"], 0);

    load->allowSceneActivation = true;
    app.Frames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
    EXPECT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    // Both the event and the completion fire in frame 101, the same frame that switches the scene,
    // and not one later.
    EXPECT_EQ(completedAt, 101);
    EXPECT_EQ(succeededAt, 101);
}

TEST(Scenes, AnAsyncLoadActivatesAfterThirtyFramesAndWakesTheRoutineWaitingOnIt) {
    TestApp app;
    Scenes scenes;
    app.world().LoadSceneNow("A");
    auto* loader = enginetest::MakeHost("loader");
    GameObject::DontDestroyOnLoad(loader->gameObject());
    int resumedAt = -1;
    std::string sceneSeen;
    loader->StartRoutine([](int* at, std::string* seen) -> engine::Routine {
        // LoadSceneAsync returns null for an unregistered name, so this dereference relies on C
        // being registered above.
        co_yield *SceneManager::LoadSceneAsync("C");
        *at = Frame();
        *seen = SceneManager::ActiveSceneName();
    }(&resumedAt, &sceneSeen));
    int completionSeenAt = -1;
    loader->StartRoutine([](int* at) -> engine::Routine {
        // Only the completion is kept. The handle from LoadSceneAsync is a temporary here, and the
        // load still runs to its end.
        const auto completion = SceneManager::LoadSceneAsync("B")->completion();
        co_yield completion;
        *at = Frame();
    }(&completionSeenAt));
    app.Frames(29);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    app.Frames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "C");
    app.Frames(1);
    EXPECT_EQ(resumedAt, 31);  // the scene switched at the end of frame 30
    // The routine resumes during frame 31, before B replaces C at the end of that same frame.
    EXPECT_EQ(sceneSeen, "C");
    // B was ready at frame 30 as well; one switch per frame puts it at the end of frame 31.
    app.Frames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
    EXPECT_EQ(completionSeenAt, 32);  // its completion, yielded, wakes the routine like the operation
}

TEST(Scenes, AnUnknownSceneIsRefusedWithALogLine) {
    TestApp app;
    Scenes scenes;
    app.world().LoadSceneNow("A");
    EXPECT_EQ(SceneManager::LoadSceneAsync("Missing"), nullptr);
    app.world().LoadSceneNow("Missing");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_TRUE(app.LogContains("Scene 'Missing' couldn't be loaded because it is not registered"));
}

}  // namespace
