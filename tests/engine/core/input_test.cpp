/*
 * Queues keyboard and pointer events, advances frames and reads back the down, held and up state
 * that the input system derives from them. Queued events change nothing until a frame runs; down
 * and up then last one frame, while held persists until the release. The later tests cover
 * overlapping keys, the reset between applications and the mapping between key codes and names.
 */
#include "engine/core/input.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "engine/testing/test_app.hpp"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::testing::TestApp;

struct KeyState {
    bool down, held, up;
    friend bool operator==(KeyState, KeyState) = default;
};
// Reads the three queries together, so one comparison also catches a flag that is set when it
// should not be.
KeyState Of(KeyCode key) { return {Input::GetKeyDown(key), Input::GetKey(key), Input::GetKeyUp(key)}; }

TEST(Input, QueuedInputAppliesOnTheNextFrame) {
    TestApp app;
    // One call queues a whole press: down and held in the first frame, up in the second, nothing
    // in the third.
    Input::QueueKeyPress(KeyCode::Space);
    EXPECT_EQ(Of(KeyCode::Space), (KeyState{false, false, false}));
    app.Frames(1);
    EXPECT_EQ(Of(KeyCode::Space), (KeyState{true, true, false}));
    app.Frames(1);
    EXPECT_EQ(Of(KeyCode::Space), (KeyState{false, false, true}));
    app.Frames(1);
    EXPECT_EQ(Of(KeyCode::Space), (KeyState{false, false, false}));

    Input::QueueKeyDown(KeyCode::Escape);
    app.Frames(2);  // held down: pressed once, then only held
    EXPECT_EQ(Of(KeyCode::Escape), (KeyState{false, true, false}));
    Input::QueueKeyUp(KeyCode::Escape);
    app.Frames(1);
    EXPECT_EQ(Of(KeyCode::Escape), (KeyState{false, false, true}));

    Input::QueuePointerMove({300, 200});
    Input::QueuePointerButton(0, true);
    Input::QueuePointerButton(7, true);  // no such button: ignored
    app.Frames(1);
    EXPECT_EQ(Input::mousePosition(), (engine::Vector2{300, 200}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(7));
    Input::QueuePointerButton(0, false);
    app.Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

// Two keys overlapping: "any" holds while either does, and "any down" only in a frame one went down.
TEST(Input, AnyKeyFollowsEveryHeldKeyAndAnyKeyDownOnlyTheFramesOfAPress) {
    TestApp app;
    // The pair is (went down this frame, held now).
    auto any = [] { return std::pair{Input::anyKeyDown(), Input::anyKey()}; };
    app.Frames(1);
    EXPECT_EQ(any(), std::pair(false, false));
    Input::QueueKeyDown(KeyCode::A);
    app.Frames(1);
    EXPECT_EQ(any(), std::pair(true, true));
    Input::QueueKeyDown(KeyCode::A);  // already held: not a press
    Input::QueueKeyDown(KeyCode::B);
    app.Frames(1);
    EXPECT_EQ(any(), std::pair(true, true));
    Input::QueueKeyUp(KeyCode::A);
    app.Frames(1);
    // B is still held after A's release, so the held half stays true without a new press.
    EXPECT_EQ(any(), std::pair(false, true));
    Input::QueueKeyUp(KeyCode::B);
    Input::QueueKeyUp(KeyCode::B);  // already up
    app.Frames(1);
    EXPECT_EQ(any(), std::pair(false, false));
    Input::QueueKeyDown(KeyCode::C);
    Input::QueueKeyUp(KeyCode::C);  // pressed and let go within one frame
    app.Frames(1);
    // The press is still reported although the key is already up again when the frame reads it.
    EXPECT_EQ(any(), std::pair(true, false));
}

TEST(Input, AFreshApplicationHoldsNothingAndHasNothingQueued) {
    {
        // Leaves one key held and two events still queued when it goes, and none of that may reach
        // the second application.
        TestApp first;
        Input::QueueKeyDown(KeyCode::Space);
        first.Frames(1);
        Input::QueueKeyDown(KeyCode::A);
        Input::QueuePointerMove({10, 10});
    }
    TestApp second;
    second.Frames(1);
    EXPECT_EQ(Of(KeyCode::Space), (KeyState{false, false, false}));
    EXPECT_EQ(Of(KeyCode::A), (KeyState{false, false, false}));
    EXPECT_EQ(Input::mousePosition(), (engine::Vector2{0, 0}));
}

TEST(Input, KeyNamesRoundTrip) {
    // Every integer from 1 up to Count is taken as a key, so the codes must have no gaps. None is
    // checked apart because it is also the answer for an unknown name.
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
        const auto key = static_cast<KeyCode>(i);
        EXPECT_EQ(engine::KeyCodeFromName(engine::KeyCodeName(key)), key);
    }
    EXPECT_EQ(engine::KeyCodeFromName("RightArrow"), KeyCode::RightArrow);
    EXPECT_EQ(engine::KeyCodeFromName("None"), KeyCode::None);
    EXPECT_EQ(engine::KeyCodeFromName("return"), KeyCode::None);  // names are exact
}

}  // namespace
