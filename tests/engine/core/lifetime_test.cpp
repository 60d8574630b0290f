// Lifetimes across the frame: what a routine, a destruction hook or a scene switch may
// touch once something it relies on has gone. Run under AddressSanitizer these catch the
// use-after-free; without it they check the behaviour that replaces it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Routine;
using engine::testing::TestApp;
using enginetest::Host;
using enginetest::Journal;

// A behaviour whose routines read its own state on every step and on the way out.
class Worker : public engine::Behaviour {
    ENGINE_COMPONENT("Worker")
public:
    // The string is read again when a routine's locals go, so a worker destroyed too early shows
    // up as a read of freed memory.
    std::string label = "worker";
    int steps = 0;
    // Must be set before Work starts, because Scope's destructor uses it without a null check.
    Journal* journal = nullptr;

    // Notes its owner's label when the routine's locals go.
    struct Scope {
        Worker* owner;
        ~Scope() { owner->journal->push_back(owner->label + " released"); }
    };

    // Loops without end, so its locals go only when something outside ends the routine and drops
    // its frame.
    Routine Work() {
        // A local of a coroutine lives in the coroutine's frame, so its destructor marks the
        // moment that frame is released.
        Scope scope{this};
        for (;;) {
            ++steps;
            co_yield nullptr;
        }
    }
    // The first step is taken when the routine starts and the end is reached on the resume after
    // the last yield. Briefly(2) therefore steps at the start and in frame 1, and finishes in
    // frame 2.
    Routine Briefly(int frames) {
        for (int i = 0; i < frames; ++i) {
            ++steps;
            co_yield nullptr;
        }
    }
    // Lets the worker itself be yielded as a wait. No test here brings steps near 1000, so such a
    // wait can end only through the worker's destruction.
    bool keepWaiting() const { return steps < 1000; }
};

// Sets label and journal before handing the worker out, so a routine may be started on it right
// away. The journal must outlive the worker.
Worker* MakeWorker(const std::string& name, Journal& journal) {
    auto* worker = GameObject::Create(name)->AddComponent<Worker>();
    worker->label = name;
    worker->journal = &journal;
    return worker;
}

// The increment is reached only if the inner routine ends by itself. Work does not, so a nonzero
// count would mean the outer routine was wrongly resumed.
Routine Nest(Worker* inner, int* after) {
    co_yield inner->Work();
    ++*after;
}
// Yields the worker by reference, so the wait depends on an object that the routine's host does
// not own.
Routine WaitOn(const Worker* worker, int* after) {
    co_yield *worker;
    ++*after;
}

// ---- routines and the objects they use ---------------------------------------------------

TEST(RoutineLifetime, ARoutineLetsGoOfItsLocalsWhileItsHostIsStillThere) {
    // Pairs a way of ending the routine with the moment its locals go: before `end` returns, or
    // only once a later frame has run.
    struct Case {
        const char* name;
        std::function<void(Worker&, engine::RoutineHandle)> end;
        bool releasedAtOnce;
    };
    // Destroying and scene loading wait for the end of a frame, so those three release later.
    // Stopping and deactivating release inside the call.
    const Case cases[] = {
        {"host destroyed", [](Worker& w, engine::RoutineHandle) { GameObject::Destroy(w.gameObject()); }, false},
        {"host component destroyed", [](Worker& w, engine::RoutineHandle) { GameObject::Destroy(&w); }, false},
        {"scene switched", [](Worker&, engine::RoutineHandle) { engine::SceneManager::LoadScene("Other"); }, false},
        {"stopped", [](Worker& w, engine::RoutineHandle h) { w.StopRoutine(h); }, true},
        {"deactivated", [](Worker& w, engine::RoutineHandle) { w.gameObject()->SetActive(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        TestApp app;
        app.world().RegisterScene("Other", [] {});
        auto* worker = MakeWorker("w", journal);
        const auto handle = worker->StartRoutine(worker->Work());
        app.Frames(2);
        c.end(*worker, handle);
        // For the deferred endings the journal must still be empty here, since the routine is
        // alive until the next frame ends.
        EXPECT_EQ(journal, c.releasedAtOnce ? Journal{"w released"} : Journal{});
        app.Frames(2);
        // One entry in every case: the locals are released, and not twice.
        EXPECT_EQ(journal, Journal{"w released"});
        EXPECT_FALSE(app.world().IsRunning(handle));
    }
}

TEST(RoutineLifetime, ARoutineThatEndsItselfInsideItsStepOrWaitKeepsItsFrameUntilThatReturns) {
    // What runs lives in the frame being stepped (a delayed call's action, a wait's
    // condition): it must outlive the stop it asks for.
    using Start = void (*)(Host&, std::function<void()>);
    // Two ways of having an action run from inside a routine's frame. The lambdas capture nothing,
    // which is what lets them convert to the plain function pointer type.
    const std::pair<const char*, Start> starts[] = {
        {"delayed call", [](Host& h, std::function<void()> act) { h.Invoke(std::move(act), 0); }},
        {"wait condition",
         [](Host& h, std::function<void()> act) {
             // The action is moved into a parameter and so lives in the coroutine's frame,
             // together with the condition that copies it.
             h.StartRoutine([](std::function<void()> a) -> Routine {
                 // Returns false each time, so the wait can end only through the stop that the
                 // action itself requests.
                 const engine::WaitUntil never{[a] {
                     a();
                     return false;
                 }};
                 co_yield never;
             }(std::move(act)));
         }},
    };
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        TestApp app;
        Host* host = enginetest::MakeHost();
        std::string seen;
        // Sixty-four characters are more than the usual in-place string buffer holds, so the
        // captured text owns heap memory. Reading it after the stops fails visibly if the frame
        // holding this action was already released.
        start(*host, [host, &seen, text = std::string(64, 'x')] {
            // All three ways of ending the routine come before the captured text is read; the
            // reverse order would prove nothing.
            host->CancelInvoke();
            host->StopAllRoutines();
            host->gameObject()->SetActive(false);
            seen = text;
        });
        app.Frames(3);
        EXPECT_EQ(seen, std::string(64, 'x'));
        EXPECT_EQ(app.world().RunningRoutineCount(), 0u);
    }
}

TEST(RoutineLifetime, ARoutineRunningOrAwaitingAnotherObjectEndsWhenThatObjectIsDestroyed) {
    struct Case {
        const char* name;
        // Makes the routine that the survivor will host, given the object to depend on and the
        // counter that has to stay 0.
        std::function<Routine(Worker*, int*)> make;
    };
    const Case cases[] = {
        {"nested routine of the object", Nest},
        {"started with a routine of the object", [](Worker* inner, int*) { return inner->Work(); }},
        {"waiting on the object", [](Worker* inner, int* after) { return WaitOn(inner, after); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        TestApp app;
        // The host outlives the test's destruction, so its routine can end only because the other
        // object went.
        Host* survivor = enginetest::MakeHost("survivor");
        Worker* other = MakeWorker("other", journal);
        int after = 0;
        const auto handle = survivor->StartRoutine(c.make(other, &after));
        app.Frames(2);
        GameObject::Destroy(other->gameObject());
        app.Frames(3);
        EXPECT_FALSE(app.world().IsRunning(handle));
        EXPECT_EQ(after, 0);
        // Ending a routine this way is reported, and the message names the destroyed object.
        EXPECT_TRUE(app.LogContains("'other'"));
        // The survivor goes on hosting routines.
        int steps = 0;
        survivor->StartRoutine([](int* count) -> Routine {
            for (;;) {
                ++*count;
                co_yield nullptr;
            }
        }(&steps));
        app.Frames(2);
        // One step inside the start call and one in each of the two frames.
        EXPECT_EQ(steps, 3);
    }
}

TEST(RoutineLifetime, ASurvivingRoutineAwaitingAnObjectOfTheOldSceneEndsWithTheScene) {
    Journal journal;
    TestApp app;
    Worker* inScene = nullptr;
    app.world().RegisterScene("A", [&] { inScene = MakeWorker("fader", journal); });
    app.world().RegisterScene("B", [] {});
    // Called outside a frame, so scene A is built before this returns and inScene is set for the
    // routines below.
    app.world().LoadSceneNow("A");
    Host* survivor = enginetest::MakeHost("survivor");
    // Without this the survivor would go with scene A, and its routines would end with their host
    // instead of with the object they await.
    GameObject::DontDestroyOnLoad(survivor->gameObject());
    int after = 0;
    const auto nested = survivor->StartRoutine(Nest(inScene, &after));
    const auto waiting = survivor->StartRoutine(WaitOn(inScene, &after));
    app.Frames(2);
    engine::SceneManager::LoadScene("B");
    app.Frames(3);
    EXPECT_FALSE(app.world().IsRunning(nested));
    EXPECT_FALSE(app.world().IsRunning(waiting));
    EXPECT_EQ(after, 0);
    // Only the nested Work holds a Scope. The routine waiting on the worker has no such local and
    // adds no entry.
    EXPECT_EQ(journal, Journal{"fader released"});
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "B");
}

TEST(RoutineLifetime, RoutinesOfOtherObjectsThatFinishedBeforeTheDestructionAreUnaffected) {
    Journal journal;
    TestApp app;
    Host* survivor = enginetest::MakeHost("survivor");
    Worker* other = MakeWorker("other", journal);
    int after = 0;
    // Briefly(2) steps in the start call and in frame 1, then ends in frame 2. The outer routine
    // resumes in that same frame, which makes the count 1 before the other object is destroyed.
    const auto handle = survivor->StartRoutine([](Worker* inner, int* done) -> Routine {
        co_yield inner->Briefly(2);
        ++*done;
        co_yield nullptr;
        ++*done;
    }(other, &after));
    app.Frames(2);
    EXPECT_EQ(after, 1);
    GameObject::Destroy(other->gameObject());
    app.Frames(2);
    EXPECT_EQ(after, 2);
    EXPECT_FALSE(app.world().IsRunning(handle));
    // The nested routine had already finished, so nothing here still depended on the destroyed
    // object and no error may be logged.
    EXPECT_TRUE(enginetest::LinesOf(engine::LogLevel::Error).empty());
}

// ---- destruction hooks that change what is being destroyed ---------------------------------

// Runs `onDestroy` from its destruction hook.
class Reactor : public engine::Behaviour {
    ENGINE_COMPONENT("Reactor")
public:
    // May be empty, in which case destruction does nothing extra. The hook receives its own
    // reactor, so it need not capture it.
    std::function<void(Reactor&)> onDestroy;

protected:
    void OnDestroy() override {
        if (onDestroy) onDestroy(*this);
    }
};

TEST(ObjectDestruction, DestructionHooksMayDestroyCreateOrMoveObjects) {
    struct Case {
        const char* name;
        // Builds the situation and asks for the first destruction.
        std::function<void(GameObject& a, GameObject& b, Reactor& reactor)> arrange;
        int rootsLeft;  // of "a", "b" and anything the hook made at the root
    };
    // The counts follow from what survives. Destroying only components leaves both roots, a hook
    // that also destroys `b` leaves none, and the cases that end with `a` gone leave `b` alone.
    const Case cases[] = {
        {"a component destroys another of the same batch",
         [](GameObject&, GameObject& b, Reactor& reactor) {
             // Both reactors are marked in the same frame, so the first hook asks again for one
             // that is already due.
             auto* other = b.AddComponent<Reactor>();
             reactor.onDestroy = [other](Reactor&) { GameObject::Destroy(other); };
             GameObject::Destroy(&reactor);
             GameObject::Destroy(other);
         },
         2},
        {"a component destroys itself again",
         [](GameObject&, GameObject&, Reactor& reactor) {
             reactor.onDestroy = [](Reactor& self) { GameObject::Destroy(&self); };
             GameObject::Destroy(&reactor);
         },
         2},
        {"an object's hook destroys another object",
         [](GameObject& a, GameObject& b, Reactor& reactor) {
             reactor.onDestroy = [&b](Reactor&) { GameObject::Destroy(&b); };
             GameObject::Destroy(&a);
         },
         0},
        {"an object's hook destroys its own parent",
         [](GameObject& a, GameObject&, Reactor&) {
             auto* child = GameObject::Create("child", &a);
             // The parent is asked for while its child's destruction is in progress, so `a` must
             // go as well although nobody marked it beforehand.
             child->AddComponent<Reactor>()->onDestroy = [&a](Reactor&) { GameObject::Destroy(&a); };
             GameObject::Destroy(child);
         },
         1},
        {"a hook makes a child under the dying object",
         [](GameObject& a, GameObject&, Reactor& reactor) {
             // The new child is created under an object that is already being torn down, and it
             // must go with it.
             reactor.onDestroy = [&a](Reactor&) { GameObject::Create("late", &a)->AddComponent<Host>(); };
             GameObject::Destroy(&a);
         },
         1},
        {"a hook moves a child out of the dying object",
         [](GameObject& a, GameObject&, Reactor& reactor) {
             auto* child = GameObject::Create("child", &a);
             // Moving to the root does not rescue the child: it is part of its parent's
             // destruction and must not be found afterwards.
             reactor.onDestroy = [child](Reactor&) { child->SetParent(nullptr); };
             GameObject::Destroy(&a);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        auto* a = GameObject::Create("a");
        auto* b = GameObject::Create("b");
        auto* reactor = a->AddComponent<Reactor>();
        app.Frames(1);
        c.arrange(*a, *b, *reactor);
        // The second frame leaves room for destructions that the hooks request during the first.
        app.Frames(2);
        EXPECT_EQ(static_cast<int>(app.world().Roots().size()), c.rootsLeft);
        // No root may be left marked but still present.
        for (auto* root : app.world().Roots()) EXPECT_FALSE(root->IsDestroying()) << root->name();
        EXPECT_EQ(GameObject::Find("late"), nullptr);
        EXPECT_EQ(GameObject::Find("child"), nullptr);
    }
}

TEST(ObjectDestruction, AMarkedChildMovedOutOfItsMarkedParentIsStillDestroyed) {
    TestApp app;
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent);
    // The reference turns false once its object is gone, so it can be tested after the destruction
    // where the raw pointer could not be used.
    Ref<GameObject> childRef(child);
    GameObject::Destroy(parent);
    // The child was marked along with its parent, and leaving the parent before the frame ends
    // does not clear that.
    child->SetParent(nullptr);
    app.Frames(1);
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(app.world().Roots().empty());
}

// ---- scene loads requested at once from inside a frame -------------------------------------

TEST(Scenes, LoadingASceneAtOnceFromInsideAFrameWaitsForTheEndOfThatFrame) {
    Journal journal;
    TestApp app;
    // Registering only stores the builder; it runs when the scene is loaded.
    app.world().RegisterScene("A", [&] {
        auto* caller = GameObject::Create("caller")->AddComponent<enginetest::Recorder>(&journal, "caller");
        caller->onUpdate = [caller, &app] {
            // An immediate switch would destroy the caller in the middle of its own update, and
            // the write on the next line would touch freed memory.
            app.world().LoadSceneNow("B");
            caller->value = 1;  // still here: the switch has not happened yet
        };
    });
    app.world().RegisterScene("B", [&] {
        // This request is deferred too: B is built to its end and stays active until the end of
        // the following frame.
        app.world().LoadSceneNow("C");  // asked for while B is being built
        GameObject::Create("built in B");
    });
    app.world().RegisterScene("C", [] { GameObject::Create("built in C"); });
    // Outside a frame the load happens at once, so the first frame already updates A's caller.
    app.world().LoadSceneNow("A");
    app.Frames(1);
    // One switch per frame: A to B at the end of the first, B to C at the end of the second.
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "B");
    EXPECT_NE(GameObject::Find("built in B"), nullptr);
    app.Frames(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "C");
    EXPECT_NE(GameObject::Find("built in C"), nullptr);
}

}  // namespace
