/*
 * Drives the waiting overlay through a full cycle: a Caller routine hands an operation to
 * AsyncOperationUI::Show, yields on the wait it gets back and stamps the real time when it goes
 * on. The overlay is shared static state reached through ui(), so the helpers read it from there
 * and take no argument. Its display and the caller's wait end separately, and most checks compare
 * the two at chosen moments of simulated time. A TestApp has to exist before any scene object is
 * made. The last two tests reach the overlay through the engine's Inspector instead.
 */
#include "sdk/ui/async_operation_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/behaviour.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"

using Tarvo::Core::UI::AsyncOperationUI;

namespace {

// Gives the routines a component to run on. An empty resumedAt means the caller is still held at
// its yield, so the tests check it both for progress and for the exact time.
struct Host final : engine::Behaviour {
    ENGINE_COMPONENT("Host")
    std::optional<double> resumedAt;  // real time at which the caller went on
};

// Real time keeps this operation running even when the time scale is 0.
engine::Routine RealtimeWait(float seconds) { co_yield engine::WaitForSecondsRealtime{seconds}; }
// The co_return makes this a coroutine although it never suspends, so it stands for an operation
// that is finished as soon as it runs.
engine::Routine EndsAtOnce() { co_return; }

// What the ads module does: the overlay around an operation, and waiting on it.
engine::Routine Caller(Host& host, engine::Routine operation, engine::GameObject* parent) {
    // The limit of 5 seconds applies to the overlay, not to the wait. With a 7 second operation
    // the overlay goes at about 5 and the yield below returns at about 7.
    auto wait = AsyncOperationUI::Show(std::move(operation), parent, 5);
    co_yield wait;
    host.resumedAt = engine::Time::realtimeAsDouble();
}

Host* MakeHost(const char* name = "Screen") { return engine::GameObject::Create(name)->AddComponent<Host>(); }

// The null test comes first because ui() is null before the first Show and again after an uncached
// overlay has ended. False therefore means either hidden or gone.
bool Visible() { return AsyncOperationUI::ui() && AsyncOperationUI::ui()->gameObject()->activeSelf(); }

// Needs an existing overlay, since ui() is dereferenced unchecked. The prefix test keeps out the
// "Text" child, and the dots come back in child order, which the position check relies on.
std::vector<engine::GameObject*> Dots() {
    std::vector<engine::GameObject*> dots;
    for (auto* child : AsyncOperationUI::ui()->gameObject()->children())
        if (child->name().rfind("Dot ", 0) == 0) dots.push_back(child);
    return dots;
}

// Counts exact matches only, each comparison adding 0 or 1. Expecting 1 in both passes of the
// cached loop relies on the captured log starting empty with each TestApp.
int TimesUp() {
    int count = 0;
    for (const auto& line : engine::Debug::Captured()) count += line.text == "Time's up";
    return count;
}

}  // namespace

TEST(AsyncOperationUI, IsBuiltUnderItsParentAsTheOverlayItIs) {
    engine::testing::TestApp app;
    auto* host = MakeHost();
    // StartRoutine runs the caller up to its first yield before it returns, so the overlay can be
    // inspected without a frame in between.
    host->StartRoutine(Caller(*host, RealtimeWait(1), host->gameObject()));
    auto* root = AsyncOperationUI::ui()->gameObject();
    EXPECT_EQ(root->name(), "AsyncOpUI");
    EXPECT_EQ(root->parent(), host->gameObject());
    auto* layer = root->GetComponent<engine::RectTransform>();
    // Anchors from 0,0 to 1,1 with no size delta stretch the layer over the whole parent, whatever
    // its size.
    EXPECT_EQ(layer->anchorMin, (engine::Vector2{0, 0}));
    EXPECT_EQ(layer->anchorMax, (engine::Vector2{1, 1}));
    EXPECT_EQ(layer->sizeDelta, (engine::Vector2{0, 0}));
    EXPECT_EQ(root->GetComponent<engine::Image>()->color, (engine::Color{0, 0, 0, 0.4f}));
    auto* text = root->FindChild("Text")->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, "<i>Please Wait...</i>");
    EXPECT_EQ(text->fontSize, 100);
    EXPECT_EQ(text->alignment, engine::TextAnchor::MiddleCenter);

    const auto dots = Dots();
    ASSERT_EQ(dots.size(), 5u);
    std::vector<float> xs;
    for (auto* dot : dots) {
        xs.push_back(dot->GetComponent<engine::RectTransform>()->anchoredPosition.x);
        EXPECT_NE(dot->GetComponent<engine::Image>()->sprite, nullptr);
    }
    // Dot i sits at -300 + 120 * i, so the fifth is at -300 + 480 = 180.
    EXPECT_EQ(xs, (std::vector<float>{-300, -180, -60, 60, 180}));
}

TEST(AsyncOperationUI, AnOperationThatEndsAtOnceHidesTheOverlayOnTheNextFrame) {
    engine::testing::TestApp app;
    auto* host = MakeHost();
    host->StartRoutine(Caller(*host, EndsAtOnce(), host->gameObject()));
    // The caller has already gone on inside StartRoutine, while the overlay stays up until a frame
    // has passed.
    EXPECT_TRUE(host->resumedAt);
    EXPECT_TRUE(Visible());
    app.Frames(1);
    EXPECT_FALSE(Visible());
    // The message marks the end of the overlay, not just an expired limit: here one frame is
    // enough to log it.
    EXPECT_EQ(TimesUp(), 1);
}

TEST(AsyncOperationUI, TheLimitHidesTheOverlayInRealTimeWhileTheCallerWaitsForTheOperation) {
    // Caching decides what is left after the limit: an inactive overlay that ui() still returns,
    // or a null ui().
    for (const bool cached : {true, false}) {
        engine::testing::TestApp app;
        AsyncOperationUI::SetCacheUI(cached);
        engine::Time::SetTimeScale(0);  // a paused game still times out
        auto* host = MakeHost();
        host->StartRoutine(Caller(*host, RealtimeWait(7), host->gameObject()));
        // Once the limit has passed, the dot is read only in the cached pass, because the overlay
        // no longer exists in the other.
        engine::Ref<engine::RectTransform> dot(Dots()[0]->GetComponent<engine::RectTransform>());

        // The steps add up to moments around the two deadlines: 3 + 1 = 4 s is before the limit of
        // 5, and 1.1 more gives 5.1 s, just after it.
        app.Seconds(3);
        const float earlier = dot->anchoredPosition.y;
        app.Seconds(1);
        EXPECT_TRUE(Visible());
        EXPECT_NE(dot->anchoredPosition.y, earlier) << "the dots bob on unscaled time";
        EXPECT_TRUE(dot->anchoredPosition.y >= -300 && dot->anchoredPosition.y <= -150) << dot->anchoredPosition.y;

        app.Seconds(1.1);
        EXPECT_FALSE(Visible());
        EXPECT_EQ(TimesUp(), 1);
        EXPECT_EQ(AsyncOperationUI::ui() == nullptr, !cached);
        EXPECT_FALSE(host->resumedAt);
        if (cached) {
            const float stopped = dot->anchoredPosition.y;
            app.Seconds(0.5);
            EXPECT_EQ(dot->anchoredPosition.y, stopped) << "the dot animation ends with the overlay";
        }

        // Both passes reach 7.1 s, just past the operation's 7: the cached one has already spent
        // 0.5 s on the stopped dot, so it needs 1.5 instead of 2.
        app.Seconds(cached ? 1.5 : 2);
        ASSERT_TRUE(host->resumedAt) << "cached " << cached;
        EXPECT_NEAR(*host->resumedAt, 7, 0.05);
        // The operation ending after the limit must not log the message a second time.
        EXPECT_EQ(TimesUp(), 1);
        for (const auto& line : engine::Debug::Captured()) EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
    }
}

TEST(AsyncOperationUI, ASecondShowReusesTheOverlayItsParentAndItsDots) {
    engine::testing::TestApp app;
    auto* first = MakeHost("First");
    auto* second = MakeHost("Second");
    first->StartRoutine(Caller(*first, EndsAtOnce(), first->gameObject()));
    auto* overlay = AsyncOperationUI::ui();
    const auto dots = Dots();
    app.Frames(1);
    ASSERT_FALSE(Visible());

    second->StartRoutine(Caller(*second, RealtimeWait(1), second->gameObject()));
    EXPECT_EQ(AsyncOperationUI::ui(), overlay);
    EXPECT_TRUE(Visible());
    // The second caller passed its own object as parent, but a reused overlay stays where it was
    // first built.
    EXPECT_EQ(overlay->gameObject()->parent(), first->gameObject());
    EXPECT_EQ(Dots(), dots);
    // Five dots and the text make six; a rebuild on top of the old children would show up as more.
    EXPECT_EQ(overlay->gameObject()->children().size(), 6u);
}

TEST(AsyncOperationUI, ARetargetedOverlayLeavesTheFirstCallerWaitingOnItsOwnOperation) {
    engine::testing::TestApp app;
    auto* first = MakeHost("First");
    auto* second = MakeHost("Second");
    first->StartRoutine(Caller(*first, RealtimeWait(4), first->gameObject()));
    app.Seconds(1);
    // From 1 s on the overlay follows this shorter operation, which ends at 2 s. At 2.1 s it is
    // hidden, although the first operation runs until 4.
    second->StartRoutine(Caller(*second, RealtimeWait(1), first->gameObject()));
    app.Seconds(1.1);
    EXPECT_TRUE(second->resumedAt);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(first->resumedAt);
    app.Seconds(2);
    ASSERT_TRUE(first->resumedAt);
    EXPECT_NEAR(*first->resumedAt, 4, 0.05);
}

TEST(SdkInspection, DevelopmentBuildsShowTheOverlayFromADriverScript) {
    engine::ApplicationOptions options;
    options.development = true;
    // The development flag has to be in the options when the app is constructed, and the SDK
    // content is registered before the manager is asked for.
    engine::testing::TestApp app(options);
    Tarvo::RegisterSdkContent();
    auto* manager = Tarvo::TarvoManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(engine::Inspector::Read("AsyncOperationUI", "ui"), "(none)");
    // Although the argument is "7", the overlay is still active after 4 s and inactive by 6 s.
    ASSERT_EQ(engine::Inspector::Call("SdkDebug", "ShowOverlay", "7"), engine::Inspector::CallResult::Ok);
    EXPECT_EQ(AsyncOperationUI::ui()->gameObject()->parent(), manager->gameObject());
    app.Seconds(4);
    // The inspector tells three states apart: "(none)" before the first Show, "active" while
    // visible and "inactive" for a hidden overlay that still exists.
    EXPECT_EQ(engine::Inspector::Read("AsyncOperationUI", "ui"), "active");
    app.Seconds(2);
    EXPECT_EQ(engine::Inspector::Read("AsyncOperationUI", "ui"), "inactive");
    EXPECT_TRUE(app.LogContains("Time's up"));
}

TEST(SdkInspection, OtherBuildsHaveNoDebugOperations) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    ASSERT_NE(Tarvo::TarvoManager::Instance(), nullptr);
    EXPECT_FALSE(engine::Inspector::HasType("SdkDebug"));
    EXPECT_TRUE(engine::Inspector::HasType("AsyncOperationUI"));
}
