/*
 * Exercises routines, coroutines hosted by a behaviour and stepped once per frame, from their
 * start through waiting, nesting, stopping and failing. Most tests start small coroutines that
 * write the current frame number or count their steps, advance a TestApp and compare the results.
 * The numbers rest on two rules: the first step runs inside the start call, and each later step
 * needs a new frame at 60 per second. Journals and counters are passed by pointer and must outlive
 * the routines that write to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::Routine;
using engine::RoutineHandle;
using engine::Time;
using engine::WaitForSeconds;
using engine::WaitForSecondsRealtime;
using engine::WaitUntil;
using engine::WaitWhile;
using engine::Yield;
using engine::testing::TestApp;
using enginetest::Frame;
using enginetest::Host;
using enginetest::Journal;

// An operation the test finishes by hand.
class Task : public engine::AsyncOperation {
public:
    // Makes the base class's completion callable from the test, which can then choose the frame
    // after which the wait ends.
    void Finish() { Complete(); }
};

// A step-interface object that waits 0.1 s of game time, twice.
class TwoGameDelays : public engine::IEnumerator {
public:
    // True for the first two calls and false on the third, so there are two delays of 0.1 s: 0.2 s
    // in all, or 12 frames at 60 per second.
    bool MoveNext() override { return ++steps_ <= 2; }
    Yield Current() const override { return Yield::ForSeconds(0.1f); }
    void Reset() override { steps_ = 0; }

private:
    int steps_ = 0;
};

struct UntilFrame {
    int frame;
    // Waits while the frame number is below the limit, so UntilFrame{10} ends in frame 10.
    bool keepWaiting() const { return Frame() < frame; }
};

// One wait and nothing after it, so the routine ends in the frame its delay is over. The nested
// and handle cases use it as their inner routine.
Routine GameDelay(float seconds) { co_yield WaitForSeconds{seconds}; }
Routine RealDelay(float seconds) { co_yield WaitForSecondsRealtime{seconds}; }

// g++ 12 would destroy such a temporary twice: only named conditions may be yielded.
template <class Wait>
concept YieldsTemporary = requires(Routine::promise_type& promise) {
    // Satisfied only if yield_value accepts an rvalue, which is how a condition written directly
    // in the co_yield arrives.
    promise.yield_value(Wait{});
};
template <class Wait>
concept YieldsNamed = requires(Routine::promise_type& promise, const Wait& named) {
    promise.yield_value(named);
};
// Checked at compile time: if a temporary condition became acceptable, this file would no longer
// build. The next line makes sure that named conditions and temporary delays still work.
static_assert(!YieldsTemporary<WaitUntil> && !YieldsTemporary<WaitWhile>);
static_assert(YieldsNamed<WaitUntil> && YieldsNamed<WaitWhile> && YieldsTemporary<WaitForSeconds>);

// ---- every wait kind, at time scale 1 and 0 ---------------------------------------------

struct Context {
    Host* host = nullptr;
    Task task;
    // Borrowed by the routine that yields it, so it must stay alive for as long as that wait runs.
    TwoGameDelays enumerator;
    // Stays -1 until the routine gets past its wait; the loop and the checks below use it as "not
    // resumed yet".
    int resumedAt = -1;
};

Routine WaitNextFrame(int* at) {
    co_yield nullptr;
    *at = Frame();
}
Routine WaitGameTime(int* at) {
    co_yield WaitForSeconds{0.5f};
    *at = Frame();
}
Routine WaitRealTime(int* at) {
    co_yield WaitForSecondsRealtime{0.5f};
    *at = Frame();
}
Routine WaitUntilFrame10(int* at) {
    // The condition has to be a named local. It then lives in the coroutine's frame for the whole
    // wait.
    const WaitUntil reached{[] { return Frame() >= 10; }};
    co_yield reached;
    *at = Frame();
}
Routine WaitWhileBefore10(int* at) {
    const WaitWhile before{[] { return Frame() < 10; }};
    co_yield before;
    *at = Frame();
}
Routine WaitNestedGame(int* at) {
    co_yield GameDelay(0.25f);
    *at = Frame();
}
Routine WaitNestedReal(int* at) {
    co_yield RealDelay(0.25f);
    *at = Frame();
}
Routine WaitEnumerator(engine::IEnumerator* enumerator, int* at) {
    co_yield *enumerator;
    *at = Frame();
}
Routine WaitKeepWaiting(int* at) {
    // A temporary is accepted here, unlike the two condition types above.
    co_yield UntilFrame{10};
    *at = Frame();
}
Routine WaitAsync(const engine::AsyncOperation* operation, int* at) {
    co_yield *operation;
    *at = Frame();
}
Routine WaitHandle(RoutineHandle handle, int* at) {
    co_yield handle;
    *at = Frame();
}

// One kind of wait, how to start it, and the frame in which it has to end.
struct WaitCase {
    const char* name;
    void (*start)(Context&);
    int resumesAt;  // frame at 60 fps, time scale 1, started before frame 1
    bool gameTime;  // stands still while the time scale is 0
};

// The frames are the waits at 60 per second: 0.5 s is 30, 0.25 s is 15, and two delays of 0.1 s
// are 12. The operation is finished after frame 7 has run, so frame 8 is the first that can notice
// it.
const WaitCase kWaitCases[] = {
    {"next frame", [](Context& c) { c.host->StartRoutine(WaitNextFrame(&c.resumedAt)); }, 1, false},
    {"WaitForSeconds 0.5", [](Context& c) { c.host->StartRoutine(WaitGameTime(&c.resumedAt)); }, 30, true},
    {"WaitForSecondsRealtime 0.5", [](Context& c) { c.host->StartRoutine(WaitRealTime(&c.resumedAt)); }, 30, false},
    {"WaitUntil", [](Context& c) { c.host->StartRoutine(WaitUntilFrame10(&c.resumedAt)); }, 10, false},
    {"WaitWhile", [](Context& c) { c.host->StartRoutine(WaitWhileBefore10(&c.resumedAt)); }, 10, false},
    {"nested routine, game time", [](Context& c) { c.host->StartRoutine(WaitNestedGame(&c.resumedAt)); }, 15, true},
    {"nested routine, real time", [](Context& c) { c.host->StartRoutine(WaitNestedReal(&c.resumedAt)); }, 15, false},
    {"step-interface object", [](Context& c) { c.host->StartRoutine(WaitEnumerator(&c.enumerator, &c.resumedAt)); }, 12,
     true},
    {"keepWaiting object", [](Context& c) { c.host->StartRoutine(WaitKeepWaiting(&c.resumedAt)); }, 10, false},
    {"async operation (finished after frame 7)",
     [](Context& c) { c.host->StartRoutine(WaitAsync(&c.task, &c.resumedAt)); }, 8, false},
    {"handle of a routine waiting 0.25 s of game time",
     [](Context& c) {
         // Started first and therefore stepped first, so when it ends in frame 15 the routine
         // waiting on its handle resumes in that same frame.
         const RoutineHandle inner = c.host->StartRoutine(GameDelay(0.25f));
         c.host->StartRoutine(WaitHandle(inner, &c.resumedAt));
     },
     15, true},
};

TEST(RoutineWaits, EveryKindResumesOnItsFrameAndOnlyGameTimeFreezesAtScaleZero) {
    for (const WaitCase& wait : kWaitCases) {
        for (const float scale : {1.0f, 0.0f}) {
            SCOPED_TRACE(::testing::Message() << wait.name << ", time scale " << scale);
            TestApp app;
            Context context;
            context.host = enginetest::MakeHost();
            // Set before the wait starts, so at scale 0 the whole delay is still due.
            Time::SetTimeScale(scale);
            wait.start(context);
            ASSERT_EQ(context.resumedAt, -1) << "resumed inside the start call";
            // 120 frames are 2 s, four times the longest wait in the table, so a wait that has not
            // moved by then is frozen. The loop stops early once the routine resumes.
            for (int frame = 1; frame <= 120 && context.resumedAt < 0; ++frame) {
                app.Frames(1);
                // Runs between frames, after frame 7's routines have been stepped.
                if (frame == 7) context.task.Finish();
            }
            if (scale == 0 && wait.gameTime) {
                EXPECT_EQ(context.resumedAt, -1) << "game-time wait moved while the time scale was 0";
                // The frozen wait is kept: it resumes once time runs again, with its full length still due.
                Time::SetTimeScale(1);
                // For the 0.5 s wait this runs 30 more frames, and the resume is expected in frame
                // 120 + 30 = 150.
                app.Frames(wait.resumesAt);
                EXPECT_EQ(context.resumedAt, 120 + wait.resumesAt);
            } else {
                EXPECT_EQ(context.resumedAt, wait.resumesAt);
            }
        }
    }
}

TEST(RoutineWaits, GameTimeWaitFollowsAScaleChangedMidWait) {
    TestApp app;
    int at = -1;
    enginetest::MakeHost()->StartRoutine(WaitGameTime(&at));  // 0.5 s of game time
    app.Frames(15);                                           // 0.25 s at scale 1
    Time::SetTimeScale(0.5f);
    // 29 frames at half speed add about 0.242 s, which makes 0.492 s in all: just short of the 0.5
    // s due.
    app.Frames(29);
    EXPECT_EQ(at, -1);
    app.Frames(1);  // 0.25 + 30 frames at half speed = 0.5
    EXPECT_EQ(at, 45);
}

// ---- starting ---------------------------------------------------------------------------

Routine SetsFlagThenWaits(bool* ran) {
    *ran = true;
    co_yield nullptr;
}
Routine EndsAtOnce(bool* ran) {
    *ran = true;
    // Makes the function a coroutine although it has nothing to wait for, so it ends inside its
    // first step.
    co_return;
}

TEST(RoutineStart, TheFirstStepRunsInsideTheStartCall) {
    TestApp app;
    Host* host = enginetest::MakeHost();
    bool waiting = false, ended = false;
    const RoutineHandle running = host->StartRoutine(SetsFlagThenWaits(&waiting));
    const RoutineHandle finished = host->StartRoutine(EndsAtOnce(&ended));
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(ended);
    // Both handles are valid although the second routine is already over. A handle tests false
    // only when the start was refused, so use IsRunning to ask whether a routine is still going.
    ASSERT_TRUE(running);
    ASSERT_TRUE(finished);
    EXPECT_NE(running, finished);
    EXPECT_TRUE(app.world().IsRunning(running));
    EXPECT_FALSE(app.world().IsRunning(finished));

    // A step-interface object, owned by the behaviour or borrowed, starts the same way.
    TwoGameDelays borrowed;
    // The object is only borrowed, so it must outlive the routine; the next call hands over
    // ownership instead.
    const RoutineHandle viaReference = host->StartRoutine(borrowed);
    const RoutineHandle owned = host->StartRoutine(std::make_unique<TwoGameDelays>());
    EXPECT_TRUE(app.world().IsRunning(viaReference));
    EXPECT_TRUE(app.world().IsRunning(owned));
    // 0.2 s covers the two delays of 0.1 s in each object, so both routines end here.
    app.Seconds(0.2);
    EXPECT_FALSE(app.world().IsRunning(viaReference));
    EXPECT_FALSE(app.world().IsRunning(owned));
    EXPECT_EQ(app.world().RunningRoutineCount(), 0u);
}

TEST(RoutineStart, AnInactiveObjectCannotStartARoutine) {
    TestApp app;
    Host* host = enginetest::MakeHost("sleeper");
    host->gameObject()->SetActive(false);
    bool ran = false;
    // The refused start gives an empty handle. Calling the coroutine function only creates it, so
    // its body has not run either.
    EXPECT_FALSE(host->StartRoutine(SetsFlagThenWaits(&ran)));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(app.LogContains("'sleeper' is inactive"));
}

Routine Logger(Journal* journal, const char* name) {
    for (;;) {
        // Written before the yield, so there is one entry from the start call and then one per
        // frame. The name is read in every step and must stay valid; the callers pass literals.
        journal->push_back(std::string(name) + "@" + std::to_string(Frame()));
        co_yield nullptr;
    }
}
Routine Child(Journal* journal) {
    journal->push_back("child first step@" + std::to_string(Frame()));
    co_yield nullptr;
    journal->push_back("child second step@" + std::to_string(Frame()));
}
Routine Parent(Host* host, Journal* journal) {
    co_yield nullptr;
    journal->push_back("parent@" + std::to_string(Frame()));
    // The child takes its first step inside this call, so its entry lands between the two parent
    // entries of frame 1.
    host->StartRoutine(Child(journal));
    journal->push_back("parent after start@" + std::to_string(Frame()));
    co_yield nullptr;
    journal->push_back("parent@" + std::to_string(Frame()));
}

TEST(RoutineStart, ARoutineStartedInsideAStepStepsAtOnceThenWaitsForTheNextFrameInStartOrder) {
    TestApp app;
    Host* host = enginetest::MakeHost();
    Journal journal;
    host->StartRoutine(Parent(host, &journal));
    auto later = enginetest::MakeHost("other")->StartRoutine(Logger(&journal, "later"));
    // Drops the entry that Logger made in its first step inside the start call.
    journal.clear();
    app.Frames(2);
    app.world().StopRoutine(later);
    // Frame 2 follows the start order: parent, later, then the child, which was started last,
    // during frame 1.
    EXPECT_EQ(journal, (Journal{"parent@1", "child first step@1", "parent after start@1", "later@1",  //
                                "parent@2", "later@2", "child second step@2"}));
}

// Waits of every kind that end in the same frame resume in the order their routines were
// started, and a condition sees what an earlier routine did in that frame.
struct Shared {
    // Both members are shared by all the routines of one test; the flag is what lets one routine's
    // step end another's wait.
    Journal journal;
    bool flag = false;
};
Routine SetsFlagAfterDelay(Shared* shared) {
    // 0.05 s * 60 = 3 frames.
    co_yield WaitForSeconds{0.05f};  // due in frame 3
    shared->flag = true;
    shared->journal.push_back("delay@" + std::to_string(Frame()));
}
Routine AwaitsFlag(Shared* shared, const char* name) {
    // The condition reads the flag afresh at each check, so the result depends on whether it is
    // checked before or after the routine that sets it.
    const WaitUntil set{[shared] { return shared->flag; }};
    co_yield set;
    shared->journal.push_back(std::string(name) + "@" + std::to_string(Frame()));
}
Routine RealDelayThenLog(Shared* shared) {
    co_yield WaitForSecondsRealtime{0.05f};
    shared->journal.push_back("real@" + std::to_string(Frame()));
}
Routine EveryFrameFrom3(Shared* shared) {
    for (;;) {
        // Steps in every frame but writes in one, which marks its place in frame 3's order without
        // cluttering the journal.
        if (Frame() == 3) shared->journal.push_back("next@3");
        co_yield nullptr;
    }
}

TEST(RoutineOrder, WaitsOfEveryKindEndingInOneFrameResumeInStartOrder) {
    TestApp app;
    Host* host = enginetest::MakeHost();
    Shared shared;
    // Checked in frame 3 before the delay routine has set the flag, so it resumes only in frame 4.
    // The same wait started after that routine sees the flag within frame 3.
    host->StartRoutine(AwaitsFlag(&shared, "until, started before"));
    host->StartRoutine(EveryFrameFrom3(&shared));
    host->StartRoutine(SetsFlagAfterDelay(&shared));
    host->StartRoutine(RealDelayThenLog(&shared));
    host->StartRoutine(AwaitsFlag(&shared, "until, started after"));
    // A second copy at the very end shows that plain next-frame waits are not gathered ahead of
    // the other kinds.
    host->StartRoutine(EveryFrameFrom3(&shared));
    app.Frames(4);
    EXPECT_EQ(shared.journal, (Journal{"next@3", "delay@3", "real@3", "until, started after@3", "next@3",
                                       "until, started before@4"}));
}

Routine ZeroDelay(int* at) {
    // A delay of zero is still a yield, so the routine cannot go on before the next frame.
    co_yield WaitForSeconds{0};
    *at = Frame();
}

// Started in Update, a routine takes its first step at once and its second on the next frame,
// even when its wait is over at once.
TEST(RoutineOrder, ARoutineStartedBeforeTheRoutineStepWaitsForTheNextFrame) {
    Journal journal;
    int resumedAt = -1;
    TestApp app;
    auto* recorder = engine::GameObject::Create("r")->AddComponent<enginetest::Recorder>(&journal, "r");
    // Gets the recorder through its first frame, so that the routines are started from an ordinary
    // update in frame 2.
    app.Frames(1);
    journal.clear();
    recorder->onUpdate = [&] {
        // The hook runs in every frame; without this check, frame 3 would start a second pair of
        // routines.
        if (Frame() != 2) return;
        recorder->StartRoutine(ZeroDelay(&resumedAt));
        recorder->StartRoutine(Logger(&journal, "fresh"));
    };
    app.Frames(2);
    // Exactly one entry: the routine step that comes after Update in the same frame must not step
    // it a second time.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "fresh@2"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "fresh@3"), 1);
    EXPECT_EQ(resumedAt, 3);
}

// ---- nesting ----------------------------------------------------------------------------

Routine Inner(Journal* journal) {
    journal->push_back("inner first@" + std::to_string(Frame()));
    co_yield nullptr;
    journal->push_back("inner last@" + std::to_string(Frame()));
}
Routine EmptyInner() { co_return; }
Routine Outer(Journal* journal) {
    co_yield nullptr;
    journal->push_back("outer before@" + std::to_string(Frame()));
    // The inner routine takes its first step at once, in frame 1, and the outer one is held back
    // until it ends.
    co_yield Inner(journal);
    journal->push_back("outer after@" + std::to_string(Frame()));
    co_yield EmptyInner();  // ends in its first step: no frame is lost
    journal->push_back("outer end@" + std::to_string(Frame()));
}

TEST(RoutineNesting, InnerStepsAtOnceAndOuterResumesTheFrameInnerEnds) {
    Journal journal;
    TestApp app;
    enginetest::MakeHost()->StartRoutine(Outer(&journal));
    app.Frames(3);
    // The inner routine ends in frame 2 and the outer resumes in that frame. The empty inner
    // routine then costs nothing, so "outer end" is written in frame 2 as well.
    EXPECT_EQ(journal, (Journal{"outer before@1", "inner first@1", "inner last@2", "outer after@2", "outer end@2"}));
}

Routine Recurse(int depth) {
    // Each level takes its first step as soon as it is yielded, so all the levels would open
    // within the one start call.
    if (depth > 0) co_yield Recurse(depth - 1);
    co_yield nullptr;
}

TEST(RoutineNesting, RunawayNestingIsStoppedWithAnError) {
    TestApp app;
    const auto handle = enginetest::MakeHost()->StartRoutine(Recurse(1000));
    // Reaching the limit ends the whole routine inside the start call; it is not left waiting at
    // some depth.
    EXPECT_FALSE(app.world().IsRunning(handle));
    EXPECT_TRUE(app.LogContains("nesting is too deep"));
    app.Frames(2);  // and the frame goes on
}

// ---- stopping ---------------------------------------------------------------------------

Routine CountSteps(int* steps) {
    for (;;) {
        // Counts once in the start call and once per frame, so after n frames the count is n + 1.
        // Several tests below rely on that sum.
        ++*steps;
        co_yield nullptr;
    }
}

struct StopCase {
    const char* name;
    // Gets both the host and the handle; most of the ways to stop need only the host.
    void (*stop)(Host& host, RoutineHandle handle);
    int stepsAfterStop;  // in the frames that follow the stop request
};

const StopCase kStopCases[] = {
    // Destruction takes effect at the end of the frame, so the routine still steps once.
    {"object destroyed", [](Host& h, RoutineHandle) { engine::GameObject::Destroy(h.gameObject()); }, 1},
    {"behaviour destroyed", [](Host& h, RoutineHandle) { engine::GameObject::Destroy(&h); }, 1},
    {"parent destroyed", [](Host& h, RoutineHandle) { engine::GameObject::Destroy(h.gameObject()->parent()); }, 1},
    {"object deactivated (and reactivated)",
     [](Host& h, RoutineHandle) {
         // Reactivating the object does not bring back a routine that ended when it was
         // deactivated.
         h.gameObject()->SetActive(false);
         h.gameObject()->SetActive(true);
     },
     0},
    {"parent deactivated", [](Host& h, RoutineHandle) { h.gameObject()->parent()->SetActive(false); }, 0},
    {"StopRoutine", [](Host& h, RoutineHandle r) { h.StopRoutine(r); }, 0},
    {"StopAllRoutines", [](Host& h, RoutineHandle) { h.StopAllRoutines(); }, 0},
};

TEST(RoutineStop, RoutinesStopWithTheirHost) {
    for (const StopCase& stop : kStopCases) {
        SCOPED_TRACE(stop.name);
        TestApp app;
        // The host sits under a parent so that the two parent cases have something to destroy or
        // deactivate. The bystander stands outside and must not be affected.
        auto* parent = engine::GameObject::Create("parent");
        Host* host = enginetest::MakeHost("host", parent);
        Host* bystander = enginetest::MakeHost("bystander");
        int steps = 0, bystanderSteps = 0;
        const RoutineHandle handle = host->StartRoutine(CountSteps(&steps));
        bystander->StartRoutine(CountSteps(&bystanderSteps));
        app.Frames(2);
        // One step in the start call plus two frames.
        ASSERT_EQ(steps, 3);
        stop.stop(*host, handle);
        app.Frames(3);
        EXPECT_EQ(steps, 3 + stop.stepsAfterStop);
        EXPECT_FALSE(app.world().IsRunning(handle));
        // 1 + 2 + 3: the bystander has stepped in every frame, before and after the stop.
        EXPECT_EQ(bystanderSteps, 6);
    }
}

// Records are reused once a routine has ended: a handle kept from before names only its own routine.
TEST(RoutineStop, AHandleOfAnEndedRoutineNeverNamesALaterOne) {
    TestApp app;
    Host* host = enginetest::MakeHost("host");
    Host* other = enginetest::MakeHost("other");
    int steps = 0, otherSteps = 0;
    const RoutineHandle ended = host->StartRoutine(CountSteps(&steps));
    app.Frames(1);
    host->StopRoutine(ended);
    app.Frames(1);  // the ended routine's record is free again
    std::vector<RoutineHandle> later;
    // Starts many routines after one record was freed, so that the old handle's record is taken
    // again by one of them.
    for (int i = 0; i < 300; ++i) later.push_back(other->StartRoutine(CountSteps(&otherSteps)));
    EXPECT_FALSE(app.world().IsRunning(ended));
    // Stopping through the outdated handle must do nothing; if it hit a later routine, the next
    // two checks would fail.
    app.world().StopRoutine(ended);
    EXPECT_TRUE(std::all_of(later.begin(), later.end(), [&](RoutineHandle h) { return app.world().IsRunning(h); }));
    EXPECT_EQ(app.world().RunningRoutineCount(), 300u);
    // No new handle may compare equal to the old one, even where the record is the same.
    EXPECT_EQ(std::find(later.begin(), later.end(), ended), later.end());
    engine::GameObject::Destroy(other->gameObject());
    app.Frames(1);
    EXPECT_EQ(app.world().RunningRoutineCount(), 0u);
}

Routine StopsItself(Host* host, int* steps) {
    ++*steps;
    co_yield nullptr;
    ++*steps;
    // The step that asks for the stop still runs on to its next yield. Only the resume after that
    // is cancelled, so the third increment is not reached.
    host->StopAllRoutines();
    co_yield nullptr;
    ++*steps;
}

TEST(RoutineStop, ARoutineCanStopItselfInsideItsStep) {
    TestApp app;
    Host* host = enginetest::MakeHost();
    int steps = 0;
    host->StartRoutine(StopsItself(host, &steps));
    app.Frames(3);
    // One step in the start call and one in frame 1; nothing in frames 2 and 3.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(app.world().RunningRoutineCount(), 0u);
}

// ---- frames ----------------------------------------------------------------------------

// A frame dropped on another thread, or after its application has gone, goes back to its pool.
TEST(RoutineFrames, AFrameMayBeDroppedOnAnotherThreadOrAfterItsApplication) {
    // Declared outside the block, so the routines put in it below outlive the application.
    std::vector<Routine> kept;
    {
        TestApp app;
        int steps = 0;
        std::vector<Routine> elsewhere;
        // Created but not started, so they hold frames without ever stepping.
        for (int i = 0; i < 200; ++i) elsewhere.push_back(CountSteps(&steps));
        // The vector is moved into the thread's function and cleared there, so the frames made on
        // this thread are released on the other one.
        std::thread([dropped = std::move(elsewhere)]() mutable { dropped.clear(); }).join();
        Host* host = enginetest::MakeHost();
        for (int i = 0; i < 300; ++i) host->StartRoutine(CountSteps(&steps));
        app.Frames(2);
        // 300 routines with one step in the start call and two in the frames. The 200 dropped ones
        // add nothing.
        EXPECT_EQ(steps, 900);
        // Dropped later without a step, so their pointer to this block's counter is not followed
        // after the block ends.
        for (int i = 0; i < 3; ++i) kept.push_back(CountSteps(&steps));
    }
    int steps = 0;
    kept.push_back(CountSteps(&steps));  // made with no application
    // Stepped by hand, with no host or application: the first step runs up to the yield, and true
    // means there is more to come.
    EXPECT_TRUE(kept.back().MoveNext());
    EXPECT_EQ(steps, 1);
    kept.clear();
}

// ---- errors -----------------------------------------------------------------------------

Routine ThrowsInSecondStep() {
    // The yield moves the throw out of the start call and into the first frame.
    co_yield nullptr;
    throw std::runtime_error("step failed");
}
Routine ThrowsSomethingOdd() {
    co_yield nullptr;
    // Not derived from std::exception, so there is no message to read and the log gives a general
    // text instead.
    throw 42;
}
Routine ThrowsInFirstStep() {
    throw std::runtime_error("first step failed");
    // Not reached, but it makes the function a coroutine. Without it the exception would leave the
    // call that makes the routine rather than its first step.
    co_return;
}
Routine ConditionThrows() {
    // Throws when the condition is checked, not when it is built. The first check comes with the
    // next frame, so the start call itself succeeds.
    const WaitUntil fails{[]() -> bool { throw std::runtime_error("condition failed"); }};
    co_yield fails;
}
Routine ConditionThrowsSomethingOdd() {
    const WaitUntil fails{[]() -> bool { throw 7; }};
    co_yield fails;
}
// The exception starts in the inner routine and has to end the outer one too, with a single log
// entry.
Routine NestedThrows() { co_yield ThrowsInSecondStep(); }

struct ErrorCase {
    const char* name;
    Routine (*make)();
    const char* logged;
    // True when the failure happens in the first step, so the routine is already over when
    // StartRoutine returns.
    bool failsInsideStartCall;
};

const ErrorCase kErrorCases[] = {
    {"a step throws", ThrowsInSecondStep, "step failed", false},
    {"a step throws a non-standard exception", ThrowsSomethingOdd, "unknown exception", false},
    {"the first step throws", ThrowsInFirstStep, "first step failed", true},
    {"a wait condition throws", ConditionThrows, "condition failed", false},
    {"a wait condition throws a non-standard exception", ConditionThrowsSomethingOdd, "unknown exception", false},
    {"a nested routine throws", NestedThrows, "step failed", false},
};

TEST(RoutineErrors, AnExceptionIsLoggedAndEndsOnlyThatRoutineWhileTheFrameGoesOn) {
    for (const ErrorCase& error : kErrorCases) {
        SCOPED_TRACE(error.name);
        Journal journal;
        TestApp app;
        Host* host = enginetest::MakeHost();
        // The exception must not leave this call, even when the first step is the one that throws.
        const RoutineHandle failing = host->StartRoutine(error.make());
        EXPECT_EQ(app.world().IsRunning(failing), !error.failsInsideStartCall);
        int laterSteps = 0;
        host->StartRoutine(CountSteps(&laterSteps));  // started after: stepped after it in the frame
        engine::GameObject::Create("late")->AddComponent<enginetest::Recorder>(&journal, "r");
        app.Frames(2);
        EXPECT_FALSE(app.world().IsRunning(failing));
        // One step in the start call and two in the frames: the routine behind the failing one
        // missed nothing.
        EXPECT_EQ(laterSteps, 3);
        // LateUpdate comes after the routine step, so two entries show that both frames ran on
        // past the failure.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "r.LateUpdate"), 2);
        const auto exceptions = enginetest::LinesOf(engine::LogLevel::Exception);
        // Exactly one entry per failure. The size must be asserted before the first element is
        // read.
        ASSERT_EQ(exceptions.size(), 1u);
        EXPECT_NE(exceptions[0].text.find(error.logged), std::string::npos) << exceptions[0].text;
    }
}

}  // namespace
