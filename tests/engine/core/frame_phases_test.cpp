/*
 * Pins down the order of work inside a frame by letting frame services, component hooks and a
 * routine append to one list that is compared whole. Services are registered per phase on the
 * application, while a recorder component requests a destruction and a scene load from its update,
 * so the list shows when each request takes effect.
 */
#include "engine/core/frame_phases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/scene.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::FramePhase;
using engine::GameObject;
using enginetest::Journal;

TEST(FramePhases, ServicesRunInOrderAndMayAddOrRemoveServicesWhileRunning) {
    engine::testing::TestApp app;
    auto& application = app.app();
    std::vector<std::string> ran;
    engine::FrameServiceToken second = 0;
    const auto first = application.AddFrameService(FramePhase::Network, [&] {
        ran.push_back("first");
        // Removal counts within the running frame: "second" has not had its turn yet in frame 1
        // and is skipped.
        application.RemoveFrameService(second);
        // The added service waits for the next frame, so frame 1 records only "first" and "end".
        application.AddFrameService(FramePhase::Network, [&] { ran.push_back("added"); });
    });
    second = application.AddFrameService(FramePhase::Network, [&] { ran.push_back("second"); });
    application.AddFrameService(FramePhase::EndOfFrame, [&] { ran.push_back("end"); });
    app.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "end"}));
    // Left in place, "first" would add one more "added" service in every frame.
    application.RemoveFrameService(first);
    ran.clear();
    app.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"added", "end"}));
}

// Journals its own destruction, which gives that moment a place in the frame's list. The journal
// is borrowed and must outlive the component.
class Doomed : public engine::Behaviour {
    ENGINE_COMPONENT("Doomed")
public:
    explicit Doomed(Journal* journal) : journal_(journal) {}

protected:
    void OnDestroy() override { journal_->push_back("destroyed"); }

private:
    Journal* journal_;
};

TEST(FrameOrder, OneFrameRunsItsStepsInTheDocumentedOrder) {
    Journal journal;
    engine::testing::TestApp app;
    auto& application = app.app();
    auto phase = [&](FramePhase kind, std::string name) {
        application.AddFrameService(
            kind, [&journal, name] { journal.push_back(name + "@" + std::to_string(enginetest::Frame())); });
    };
    // Registered out of phase order, so the expected order can come only from the phases.
    phase(FramePhase::Render, "Render");
    phase(FramePhase::EndOfFrame, "EndOfFrame");
    phase(FramePhase::Network, "Network");
    phase(FramePhase::PollInput, "PollInput");
    engine::SceneManager::RegisterScene("Next", [] {});
    engine::SceneManager::sceneLoaded().Subscribe(
        [&](const std::string& name) { journal.push_back("loaded " + name); });

    GameObject* doomed = GameObject::Create("doomed");
    doomed->AddComponent<Doomed>(&journal);
    GameObject::DontDestroyOnLoad(doomed);
    auto* recorder = GameObject::Create("r")->AddComponent<enginetest::Recorder>(&journal, "r");
    // Both requests are made in Update but take effect after Render: first the destruction, then
    // the scene switch.
    recorder->onUpdate = [&] {
        GameObject::Destroy(doomed);
        engine::SceneManager::LoadScene("Next");
    };
    // The first step runs inside this call and stops at the yield, so "routine" is written in
    // frame 1. The journal is a parameter, not a capture, because the lambda object is gone after
    // this statement while parameters are kept in the coroutine's frame.
    recorder->StartRoutine([](Journal* j) -> engine::Routine {
        co_yield nullptr;
        j->push_back("routine");
    }(&journal));
    journal.clear();

    app.Frames(1);
    // The recorder belongs to the old scene, so its OnDisable and OnDestroy come from the switch,
    // ahead of "loaded Next".
    EXPECT_EQ(journal, (Journal{"PollInput@1", "Network@1", "r.Start", "r.Update", "routine", "r.LateUpdate",
                                "Render@1", "destroyed", "r.OnDisable", "r.OnDestroy", "loaded Next", "EndOfFrame@1"}));
}

TEST(FrameOrder, InputQueuedWhileTheWindowIsPolledIsSeenByUpdateInThatFrame) {
    Journal journal;  // outlives the application, whose shutdown still writes to it
    engine::testing::TestApp app;
    app.app().AddFrameService(FramePhase::PollInput, [] {
        if (enginetest::Frame() == 2) engine::Input::QueueKeyDown(engine::KeyCode::Space);
    });
    auto* recorder = GameObject::Create("r")->AddComponent<enginetest::Recorder>(&journal, "r");
    std::vector<int> downAt;
    recorder->onUpdate = [&] {
        if (engine::Input::GetKeyDown(engine::KeyCode::Space)) downAt.push_back(enginetest::Frame());
    };
    app.Frames(3);
    // Space stays held in frame 3, but only frame 2 counts as the press.
    EXPECT_EQ(downAt, std::vector<int>{2});
}

}  // namespace
