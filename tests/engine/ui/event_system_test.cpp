#include "engine/ui/event_system.hpp"

#include <gtest/gtest.h>

#include <map>

#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_builder.hpp"

namespace {

using engine::Button;
using engine::EventSystem;
using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::Vector2;
using engine::testing::TestApp;
namespace ui = engine::ui;

// Uses the rectangle on screen, not the position given to MakeButton, because that position is
// relative to the canvas centre while the pointer moves in screen coordinates.
Vector2 CentreOf(const Button* button) {
    return button->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect().Center();
}

// A screen of three buttons: A and B side by side, C under A; counts the clicks.
class MenuTest : public ::testing::Test {
protected:
    // The TestApp member is already constructed here, so the objects are created inside a live
    // app. The closing frame runs before any test body looks at them.
    void SetUp() override {
        engine::Screen::SetResolution(1280, 720);
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        canvas = ui::MakeCanvas("Canvas");
        a = MakeButton("A", {-200, 100});
        b = MakeButton("B", {200, 100});
        c = MakeButton("C", {-200, -100});
        app.Frames(1);
    }
    Button* MakeButton(const std::string& name, Vector2 position) {
        return ui::MakeButton(canvas, name, ui::kCenter, position, {200, 80}, name, {0.2f, 0.2f, 0.2f, 1},
                              [this, name] { ++clicks[name]; });
    }
    void PointerTo(Vector2 point) {
        Input::QueuePointerMove(point);
        app.Frames(1);
    }
    void Button0(bool down) {
        Input::QueuePointerButton(0, down);
        app.Frames(1);
    }
    void Key(KeyCode key) {
        Input::QueueKeyPress(key);
        app.Frames(2);
    }
    GameObject* Selected() const { return events->currentSelectedGameObject(); }

    TestApp app;
    EventSystem* events = nullptr;
    GameObject* canvas = nullptr;
    Button *a = nullptr, *b = nullptr, *c = nullptr;
    // A button has no entry until its first click, so comparing the whole map also proves that the
    // other buttons were not clicked.
    std::map<std::string, int> clicks;
};

TEST_F(MenuTest, AClickLandsOnlyWhereItWasPressed) {
    PointerTo(CentreOf(a));
    EXPECT_TRUE(a->hovered);
    Button0(true);
    EXPECT_TRUE(a->pressed);
    EXPECT_EQ(a->CurrentState(), engine::Selectable::State::Pressed);
    EXPECT_EQ(Selected(), a->gameObject());  // a press selects
    Button0(false);
    EXPECT_EQ(clicks["A"], 1);

    Button0(true);
    PointerTo(CentreOf(b));
    EXPECT_FALSE(a->hovered);
    EXPECT_TRUE(b->hovered);
    Button0(false);  // released over another button: no click anywhere
    // The offset of 300 goes well past the button's height of 80, and no other button shares B's
    // column.
    PointerTo(CentreOf(b) + Vector2{0, 300});
    Button0(true);  // pressed over nothing
    PointerTo(CentreOf(b));
    Button0(false);
    EXPECT_EQ(clicks, (std::map<std::string, int>{{"A", 1}}));
    EXPECT_FALSE(a->pressed);
}

TEST_F(MenuTest, ArrowKeysMoveTheSelectionAndReturnPressesIt) {
    Key(KeyCode::RightArrow);  // nothing selected yet: the first selectable
    EXPECT_EQ(Selected(), a->gameObject());
    Key(KeyCode::RightArrow);
    EXPECT_EQ(Selected(), b->gameObject());
    Key(KeyCode::RightArrow);  // nothing further right: the selection stays
    EXPECT_EQ(Selected(), b->gameObject());
    // The selection goes from B back to A, then down to C. The first Return therefore clicks C,
    // and after the move up the second clicks A.
    Key(KeyCode::LeftArrow);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), c->gameObject());
    EXPECT_EQ(c->CurrentState(), engine::Selectable::State::Selected);
    Key(KeyCode::Return);
    Key(KeyCode::UpArrow);
    Key(KeyCode::Return);
    EXPECT_EQ(clicks, (std::map<std::string, int>{{"A", 1}, {"C", 1}}));
}

TEST_F(MenuTest, ButtonsThatCannotBePressedAreSkippedAndIgnored) {
    // This takes away A's only neighbours to the right and below, so neither arrow key has a
    // target and the selection must stay on A.
    b->interactable = false;
    c->gameObject()->SetActive(false);
    a->Select();
    Key(KeyCode::RightArrow);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), a->gameObject());
    PointerTo(CentreOf(b));
    Button0(true);
    Button0(false);
    // Calls the button directly, past the pointer's hit test, so a disabled button has to refuse
    // the press itself.
    b->Press();
    EXPECT_EQ(b->CurrentState(), engine::Selectable::State::Disabled);
    // Reading clicks["B"] here would insert a zero entry, so the test checks the untouched map
    // instead.
    EXPECT_TRUE(clicks.empty());
}

// The button the keyboard is on may go (hidden, destroyed), or a closing panel may have
// nothing to give back: the selection moves to the screen's preferred button that can take
// it, else to the first on screen, and never rests on nothing. Return meant for the button
// that went presses nothing.
TEST_F(MenuTest, ALostSelectionGoesToThePreferredButtonThatCanTakeIt) {
    events->preferredSelection = {engine::Ref<GameObject>(b->gameObject()), engine::Ref<GameObject>(c->gameObject())};
    a->Select();
    app.Frames(1);
    a->interactable = false;
    app.Frames(1);
    EXPECT_EQ(Selected(), a->gameObject()) << "a button switched off keeps the selection";
    a->interactable = true;
    a->gameObject()->SetActive(false);
    Key(KeyCode::Return);
    EXPECT_EQ(Selected(), b->gameObject());
    EXPECT_TRUE(clicks.empty());
    b->interactable = false;
    b->gameObject()->SetActive(false);
    app.Frames(1);
    EXPECT_EQ(Selected(), c->gameObject());
    b->gameObject()->SetActive(true);

    // A panel opens on its own button; what it was opened from goes meanwhile.
    GameObject* panel = ui::MakeCanvas("Panel", {1280, 720}, 0.5f, 10);
    Button* inside =
        ui::MakeButton(panel, "Inside", ui::kCenter, {0, -250}, {200, 80}, "OK", {0.2f, 0.2f, 0.2f, 1}, [] {});
    panel->AddComponent<engine::ModalPanel>();
    app.Frames(1);
    EXPECT_EQ(Selected(), inside->gameObject());
    c->gameObject()->SetActive(false);
    b->interactable = true;
    app.Frames(1);
    EXPECT_EQ(Selected(), inside->gameObject()) << "an open panel keeps its own selection";
    panel->SetActive(false);
    app.Frames(1);
    EXPECT_EQ(Selected(), b->gameObject());

    events->preferredSelection.clear();
    a->gameObject()->SetActive(true);
    GameObject::Destroy(b->gameObject());
    app.Frames(2);
    EXPECT_EQ(Selected(), a->gameObject());
}

TEST_F(MenuTest, ThePanelInFrontHoldsTheKeysEvenWhenOneOpensUnderIt) {
    int frontBacks = 0, underBacks = 0;
    auto openPanel = [](const std::string& name, int sortingOrder, int& backs) {
        GameObject* root = ui::MakeCanvas(name, {1280, 720}, 0.5f, sortingOrder);
        ui::MakeButton(root, name + "Button", ui::kCenter, {0, -250}, {200, 80}, "OK", {0.2f, 0.2f, 0.2f, 1}, [] {});
        root->AddComponent<engine::ModalPanel>()->onBack = [&backs] { ++backs; };
        return root;
    };
    GameObject* front = openPanel("Advert", 1000, frontBacks);
    a->Select();  // something under both tries to take the selection
    app.Frames(1);
    EXPECT_EQ(Selected()->name(), "AdvertButton");

    // A game panel opened while the advert is up is drawn under it and waits.
    GameObject* under = openPanel("Pause", 0, underBacks);
    app.Frames(1);
    EXPECT_EQ(engine::ModalPanel::Top(), front->GetComponent<engine::ModalPanel>());
    EXPECT_EQ(Selected()->name(), "AdvertButton");
    Key(KeyCode::Escape);
    EXPECT_EQ(frontBacks, 1);
    EXPECT_EQ(underBacks, 0);

    front->SetActive(false);
    app.Frames(1);
    EXPECT_EQ(engine::ModalPanel::Top(), under->GetComponent<engine::ModalPanel>());
    EXPECT_EQ(Selected()->name(), "PauseButton");
    Key(KeyCode::Escape);
    EXPECT_EQ(underBacks, 1);
}

TEST_F(MenuTest, TheRaycasterPicksTheFrontMostGraphic) {
    // A panel drawn over A blocks it; a caption that takes no raycasts does not.
    auto* blocker = ui::MakeImage(canvas, "Blocker", ui::kCenter, {-200, 100}, {50, 50}, {0, 0, 0, 0.5f});
    const Vector2 centre = CentreOf(a);
    auto* raycaster = canvas->GetComponent<engine::GraphicRaycaster>();
    auto hits = raycaster->Raycast(centre);
    ASSERT_EQ(hits.size(), 2u);  // the blocker, then A's background; A's caption takes none
    EXPECT_EQ(hits[0], blocker);
    EXPECT_EQ(hits[1]->gameObject(), a->gameObject());
    // The front hit decides: the blocker is a plain image with no button, so the answer is null
    // rather than the A behind it.
    EXPECT_EQ(EventSystem::SelectableAt(centre), nullptr);
    // The blocker is 50 wide and reaches 25 from the centre, while A is 200 wide and reaches 100,
    // so an offset of 60 clears the first and stays on the second.
    EXPECT_EQ(EventSystem::SelectableAt(centre + Vector2{60, 0}), a);  // beside the blocker

    blocker->raycastTarget = false;
    EXPECT_EQ(EventSystem::SelectableAt(centre), a);
    // Restored before the deactivation, so that being inactive is the only thing that takes the
    // blocker out of the way.
    blocker->raycastTarget = true;
    blocker->gameObject()->SetActive(false);
    EXPECT_EQ(EventSystem::SelectableAt(centre), a);

    // A canvas sorted in front wins over one made later but sorted behind.
    GameObject* popup = ui::MakeCanvas("Popup", {1280, 720}, 0.5f, 5);
    auto* ok = ui::MakeButton(popup, "OK", ui::kCenter, {-200, 100}, {300, 300}, "OK", {1, 1, 1, 1}, nullptr);
    // Made last, with a button covering the same point, so choosing by creation order alone would
    // return this one instead of OK.
    GameObject* behind = ui::MakeCanvas("Behind", {1280, 720}, 0.5f, -1);
    ui::MakeButton(behind, "Under", ui::kCenter, {-200, 100}, {300, 300}, "", {1, 1, 1, 1}, nullptr);
    EXPECT_EQ(EventSystem::SelectableAt(centre), ok);
}

}  // namespace

namespace {

// The pointer stays still; what lies under it changes: the hover follows the object tree,
// and a pointer that never reported hovers nothing.
TEST_F(MenuTest, AStillPointerSeesTheUiChangeUnderIt) {
    // SetUp has run a frame by now but queued no pointer movement.
    EXPECT_FALSE(a->hovered) << "no pointer has reported: nothing is hovered";
    PointerTo(CentreOf(a));
    ASSERT_TRUE(a->hovered);

    auto* cover = ui::MakeImage(canvas, "Cover", ui::kCenter, {-200, 100}, {300, 120}, {0, 0, 0, 1});
    // From here until the button press no pointer event is queued; only running frames can update
    // the hover.
    app.Frames(1);
    EXPECT_FALSE(a->hovered) << "a panel made in front of the button blocks it";

    cover->gameObject()->SetActive(false);
    app.Frames(1);
    EXPECT_TRUE(a->hovered) << "the panel went inactive";

    // The cover is shown again for one frame so that it blocks A once more; otherwise the
    // destruction below would have nothing to uncover.
    cover->gameObject()->SetActive(true);
    app.Frames(1);
    GameObject::Destroy(cover->gameObject());
    app.Frames(2);
    EXPECT_TRUE(a->hovered) << "the panel was destroyed";

    a->gameObject()->SetActive(false);
    app.Frames(1);
    EXPECT_FALSE(a->hovered);
    a->gameObject()->SetActive(true);
    // No frame has run since A became active again, so the last hover result does not include it.
    // The press must find A by a fresh hit test for the click to count.
    Button0(true);
    Button0(false);
    EXPECT_EQ(clicks["A"], 1) << "a click is hit-tested whatever was cached";
}

}  // namespace
