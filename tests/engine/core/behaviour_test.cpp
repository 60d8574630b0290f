/*
 * Checks when behaviours receive their hooks, when delayed calls run and when destruction takes
 * effect. Recorder components write each hook to a shared journal, and most lifecycle tests
 * compare that journal as a whole, so both order and absence count. Within a frame, pending Start
 * hooks come first, then the updates, then the late updates, and marked objects are destroyed at
 * the end. Frames advance only when a test asks for them, by default 60 to a second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::GameObject;
using engine::testing::TestApp;
using enginetest::Frame;
using enginetest::Journal;
using enginetest::Recorder;

// ---- lifecycle --------------------------------------------------------------------------

TEST(BehaviourLifecycle, HooksRunInOrderAndComponentsBuiltInASceneWakeAfterTheBuilder) {
    Journal journal;  // outlives the app: hooks write to it on the way out
    TestApp app;
    Recorder* a = nullptr;
    // Registering only stores the builder; it runs inside LoadSceneNow.
    app.world().RegisterScene("Arena", [&] {
        a = GameObject::Create("a")->AddComponent<Recorder>(&journal, "a");
        a->value = 7;  // the builder sets fields before the component wakes
        auto* b = GameObject::Create("b")->AddComponent<Recorder>(&journal, "b");
        b->value = 8;
        journal.push_back("builder done");
    });
    bool loadedEventSawAwake = false;
    // Five entries are the builder's line plus Awake and OnEnable for both objects, so the event
    // must come after all waking is done.
    engine::SceneManager::sceneLoaded().Subscribe(
        [&](const std::string&) { loadedEventSawAwake = journal.size() == 5; });
    app.world().LoadSceneNow("Arena");
    // Awake and OnEnable run as a pair for one object before the next is touched, unlike the later
    // hooks, which finish one phase for all objects before starting another.
    EXPECT_EQ(journal, (Journal{"builder done", "a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    EXPECT_EQ(a->valueSeenInAwake, 7);
    EXPECT_TRUE(loadedEventSawAwake);

    journal.clear();
    app.Frames(2);
    EXPECT_EQ(journal, (Journal{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate",
                                "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));

    journal.clear();
    GameObject::Destroy(a->gameObject());
    app.Frames(1);  // no more hooks once marked; disabled and destroyed at the end of the frame
    EXPECT_EQ(journal, (Journal{"b.Update", "b.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST(BehaviourLifecycle, ABehaviourMadeDuringUpdateStartsOnTheNextFrameBeforeItsFirstUpdate) {
    Journal journal;
    TestApp app;
    auto* maker = GameObject::Create("maker")->AddComponent<Recorder>(&journal, "maker");
    // Outside a scene build a new component wakes inside AddComponent, so its Awake lands between
    // the maker's Update and LateUpdate.
    maker->onUpdate = [&] {
        if (Frame() == 2) GameObject::Create("made")->AddComponent<Recorder>(&journal, "made");
    };
    app.Frames(1);
    // Drops the maker's own waking and first frame, leaving frames 2 and 3.
    journal.clear();
    app.Frames(2);
    // The object made in frame 2 gets neither Update nor LateUpdate in that frame. In frame 3 its
    // Start runs ahead of even the maker's Update.
    EXPECT_EQ(journal, (Journal{"maker.Update", "made.Awake", "made.OnEnable", "maker.LateUpdate",  //
                                "made.Start", "maker.Update", "made.Update", "maker.LateUpdate", "made.LateUpdate"}));
}

TEST(BehaviourLifecycle, DeactivationAndDisablingPauseHooksWithoutRepeatingAwakeOrStart) {
    Journal journal;
    TestApp app;
    auto* parent = GameObject::Create("parent");
    auto* r = GameObject::Create("child", parent)->AddComponent<Recorder>(&journal, "r");
    app.Frames(1);
    journal.clear();

    // Deactivating the parent disables the child's component at once, and the frame that follows
    // adds nothing to the journal.
    parent->SetActive(false);
    app.Frames(1);
    parent->SetActive(true);
    // Switched off before any frame runs, so the reactivation above shows up as OnEnable followed
    // directly by OnDisable, with no Update between them.
    r->SetEnabled(false);
    app.Frames(1);
    r->SetEnabled(true);
    app.Frames(1);
    // Only the last of the three frames has the component both active and enabled, hence a single
    // Update.
    EXPECT_EQ(journal, (Journal{"r.OnDisable", "r.OnEnable", "r.OnDisable", "r.OnEnable", "r.Update", "r.LateUpdate"}));
}

TEST(BehaviourLifecycle, AnObjectCreatedInactiveWakesOnItsFirstActivation) {
    Journal journal;
    TestApp app;
    auto* object = GameObject::Create("late");
    // Has to come before AddComponent: on an active object the component would wake straight away.
    object->SetActive(false);
    object->AddComponent<Recorder>(&journal, "r");
    app.Frames(2);
    EXPECT_TRUE(journal.empty());
    object->SetActive(true);
    app.Frames(1);
    EXPECT_EQ(journal, (Journal{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

// Fails in Start and in each Update, and counts its late updates to show that a failing hook does
// not switch the component off.
class ThrowingHooks : public engine::Behaviour {
    ENGINE_COMPONENT("ThrowingHooks")
public:
    int lateUpdates = 0;

protected:
    void Start() override { throw std::runtime_error("start failed"); }
    void Update() override { throw std::runtime_error("update failed"); }
    void LateUpdate() override { ++lateUpdates; }
};

TEST(BehaviourLifecycle, AnExceptionInAHookIsLoggedAndEveryOtherHookStillRuns) {
    Journal journal;
    TestApp app;
    auto* before = GameObject::Create("before")->AddComponent<Recorder>(&journal, "before");
    auto* thrower = GameObject::Create("thrower")->AddComponent<ThrowingHooks>();
    // Created last, so its hooks come after the throwing ones and would be lost if an exception
    // ended the pass.
    GameObject::Create("after")->AddComponent<Recorder>(&journal, "after");
    (void)before;
    app.Frames(2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "after.Start"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "after.Update"), 2);
    EXPECT_EQ(thrower->lateUpdates, 2);  // its own later hooks too
    const auto exceptions = enginetest::LinesOf(engine::LogLevel::Exception);
    // One failed Start and two failed Updates. Start is not retried in the second frame, and its
    // failure does not hold back Update in the first.
    ASSERT_EQ(exceptions.size(), 3u);
    EXPECT_EQ(exceptions[0].text, "start failed");
    EXPECT_EQ(exceptions[1].text, "update failed");
}

// ---- delayed calls ----------------------------------------------------------------------

TEST(DelayedCalls, InvokeWithNoDelayRunsOnALaterFrame) {
    Journal journal;
    TestApp app;
    std::vector<int> calls;
    auto* r = GameObject::Create("r")->AddComponent<Recorder>(&journal, "r");
    r->onUpdate = [&] {
        // Requested during the update of frame 3, a zero delay does not mean at once or later in
        // the same frame: the call runs in frame 4.
        if (Frame() == 3) r->Invoke([&] { calls.push_back(Frame()); }, 0);
    };
    app.Frames(3);
    EXPECT_TRUE(calls.empty());
    app.Frames(2);
    EXPECT_EQ(calls, std::vector<int>{4});
}

TEST(DelayedCalls, InvokeRepeatingKeepsItsPeriodAcrossFrameBoundaries) {
    TestApp app;
    app.SetFramePeriod(0.1);  // deadlines fall between frames
    auto* host = enginetest::MakeHost();
    std::vector<int> calls;
    host->InvokeRepeating([&] { calls.push_back(Frame()); }, 0.5f, 0.25f);
    app.Frames(20);  // 2 s: calls due at 0.5, 0.75, ..., 2.0
    // Each deadline counts from the previous deadline, not from the frame that served it. The call
    // due at 0.75 runs in frame 8, at 0.8 s, and the next is still due at 1.0, in frame 10.
    // Counting from 0.8 would give 1.05 and frame 11.
    EXPECT_EQ(calls, (std::vector<int>{5, 8, 10, 13, 15, 18, 20}));
}

TEST(DelayedCalls, DelayedCallsFollowGameTime) {
    TestApp app;
    auto* host = enginetest::MakeHost();
    int calledAt = -1;
    host->Invoke([&] { calledAt = Frame(); }, 1.0f);
    engine::Time::SetTimeScale(0);
    // Frames are still counted while game time stands still, so the whole second of delay remains:
    // 90 frames here plus 60 at normal speed give 150.
    app.Frames(90);
    EXPECT_EQ(calledAt, -1);
    engine::Time::SetTimeScale(1);
    app.Frames(60);
    EXPECT_EQ(calledAt, 150);
}

TEST(DelayedCalls, CancelInvokeStopsDelayedCallsButNotRoutines) {
    TestApp app;
    auto* host = enginetest::MakeHost();
    int once = 0, repeated = 0, routineSteps = 0;
    host->Invoke([&] { ++once; }, 0.5f);
    host->InvokeRepeating([&] { ++repeated; }, 0, 0.1f);
    // Counts one step for each resumption and does not end by itself, so any pause in the routine
    // would show in the total.
    host->StartRoutine([](int* steps) -> engine::Routine {
        for (;;) {
            ++*steps;
            co_yield nullptr;
        }
    }(&routineSteps));
    app.Frames(12);  // 0.2 s: the repeating call ran at 0, 0.1 and 0.2
    EXPECT_EQ(repeated, 3);
    // The single call was due at 0.5 s, about frame 30, so cancelling after frame 12 is in time to
    // stop it.
    host->CancelInvoke();
    app.Frames(60);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 3);
    // One step when the routine starts, then one for each of the 12 + 60 frames.
    EXPECT_EQ(routineSteps, 73);
}

TEST(DelayedCalls, DelayedCallsStopWhenTheObjectIsDeactivated) {
    TestApp app;
    auto* host = enginetest::MakeHost();
    int calls = 0;
    host->InvokeRepeating([&] { ++calls; }, 0, 0.1f);
    app.Frames(1);
    // No frame runs between the two calls, so it is the deactivation itself that drops the
    // repeating call, and activating again does not bring it back.
    host->gameObject()->SetActive(false);
    host->gameObject()->SetActive(true);
    app.Frames(30);
    // The one call belongs to the first frame. The 30 frames that follow cover 0.5 s, long enough
    // for a surviving call to run again.
    EXPECT_EQ(calls, 1);
}

// ---- destruction and weak references ----------------------------------------------------

TEST(ObjectDestruction, DestroyTakesEffectAtTheEndOfTheFrameAndRefsThenReadEmpty) {
    Journal journal;
    TestApp app;
    // Updated first, so the others run after the request within the same frame.
    auto* destroyer = GameObject::Create("destroyer")->AddComponent<Recorder>(&journal, "d");
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent);
    auto* recorder = child->AddComponent<Recorder>(&journal, "r");
    engine::Ref<GameObject> parentRef(parent), childRef(child);
    engine::Ref<Recorder> recorderRef(recorder);
    // A reference to the derived type converts to one of the base type and must turn empty
    // together with it.
    engine::Ref<engine::Component> asComponent(recorderRef);

    destroyer->onUpdate = [&] {
        // Only the parent is named, but the mark covers its children, so the child and its
        // recorder go too.
        if (Frame() == 2) GameObject::Destroy(parent);
    };
    // Routines run after the updates: the marked objects are all still there.
    bool stillThereAfterTheRequest = false;
    enginetest::MakeHost("checker")->StartRoutine(
        [](bool* seen, engine::Ref<GameObject>* parent, engine::Ref<Recorder>* recorder) -> engine::Routine {
            // The routine runs to its first yield when started, to the second in frame 1, and
            // reaches the check in frame 2, the frame of the request.
            co_yield nullptr;
            co_yield nullptr;
            *seen = *parent && *recorder && (*parent)->IsDestroying() && (*recorder)->gameObject()->IsDestroying();
        }(&stillThereAfterTheRequest, &parentRef, &recorderRef));
    app.Frames(1);
    journal.clear();
    app.Frames(1);
    EXPECT_TRUE(stillThereAfterTheRequest);
    // A marked object gets no more hooks; it is disabled and destroyed at the end of the frame.
    EXPECT_EQ(journal, (Journal{"d.Update", "d.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
    EXPECT_FALSE(parentRef);
    // The child was not destroyed by name; its reference empties because it went with its parent.
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_FALSE(asComponent);
    EXPECT_EQ(recorderRef.Get(), nullptr);
    EXPECT_TRUE(recorderRef == nullptr);
    EXPECT_EQ(GameObject::Find("child"), nullptr);
    EXPECT_EQ(app.world().Roots().size(), 2u);  // the destroyer and the checker
}

TEST(ObjectDestruction, DestroyingAComponentKeepsItsObject) {
    Journal journal;
    TestApp app;
    auto* object = GameObject::Create("keeper");
    auto* recorder = object->AddComponent<Recorder>(&journal, "r");
    engine::Ref<Recorder> ref(recorder);
    app.Frames(1);
    journal.clear();
    GameObject::Destroy(recorder);
    // Both requests together must still give a single OnDisable and OnDestroy.
    GameObject::Destroy(recorder);  // a repeated request is harmless
    app.Frames(2);
    // Unlike a marked object, a marked component still gets Update and LateUpdate in the frame at
    // whose end it is destroyed. The second frame adds nothing.
    EXPECT_EQ(journal, (Journal{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(object->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(GameObject::Find("keeper"), object);
}

TEST(ObjectDestruction, FindSeesOnlyActiveObjectsNotBeingDestroyed) {
    TestApp app;
    auto* root = GameObject::Create("root");
    auto* hidden = GameObject::Create("hidden", root);
    // Sits below hidden, so it becomes inactive when hidden does, without being switched off
    // itself.
    GameObject::Create("deep", hidden);
    auto* leaving = GameObject::Create("leaving", root);
    // Shows that Find does reach nested objects, so the nulls below come from the changes made in
    // between.
    EXPECT_EQ(GameObject::Find("deep"), root->FindInChildren("deep"));
    hidden->SetActive(false);
    // No frame runs in this test, so the object still exists; the mark alone is enough to hide it
    // from Find.
    GameObject::Destroy(leaving);
    EXPECT_EQ(GameObject::Find("deep"), nullptr);
    EXPECT_EQ(GameObject::Find("hidden"), nullptr);
    EXPECT_EQ(GameObject::Find("leaving"), nullptr);
    EXPECT_EQ(GameObject::Find("root"), root);
    EXPECT_NE(root->FindInChildren("deep"), nullptr);  // the subtree search sees inactive objects
}

}  // namespace
