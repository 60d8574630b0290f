#include "game/hero_presentation.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/input.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/front_end_data.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class HeroPresentationTest : public GameTest {
protected:
    void Open() {
        StartGameToMainMenu();
        Call("MainMenuHandler", "StartGame");
        FinishSceneChange();
    }
    // The page acts on a tap after a short delay, so time has to pass before a result is read.
    void Click(const std::string& button) {
        Call("BoatSelectionPageHandler", "OnClick", button);
        app_.Seconds(0.1);
    }
};

TEST_F(HeroPresentationTest, CameraGlidesToTheBrowsedHerosViewpointAndThePictureFollows) {
    Open();
    const auto heroes = LoadHeroCatalogue();
    auto* camera = engine::GameObject::Find("Main Camera");
    auto* picture = engine::GameObject::Find("HeroPicture");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetComponent<engine::Image>()->sprite->name, heroes[0].sprite);
    // The expected text has the form [CamPos0, CamPos1, ...] in catalogue order, so a swapped
    // entry fails as well as a missing one.
    std::string viewpoints = "[", showcase = "[";
    for (std::size_t i = 0; i < heroes.size(); ++i) {
        viewpoints += (i ? ", CamPos" : "CamPos") + std::to_string(i);
        showcase += (i ? ", " : "") + heroes[i].sprite;
    }
    EXPECT_EQ(Field("CameraLerp", "Boat_CamPos"), viewpoints + "]");
    EXPECT_EQ(Field("TexChange1", "mySprite"), showcase + "]");

    Click("BTN_RARROW");
    Click("BTN_RARROW");
    EXPECT_EQ(picture->GetComponent<engine::Image>()->sprite->name, heroes[2].sprite);
    EXPECT_EQ(Field("CameraLerp", "camPos"), "active");
    // Read after the clicks, with the glide already under way, so the next frame is measured from
    // here.
    const engine::Vector3 start = camera->transform.localPosition;
    app_.Frames(1);
    // Each frame covers 2 x frame time of the remaining way.
    const float expectedX = start.x + (heroes[2].viewPosition.x - start.x) * (2.0f / 60.0f);
    EXPECT_NEAR(camera->transform.localPosition.x, expectedX, 1e-3);
    // Five seconds are 300 frames that each leave 29/30 of the way, so about 0.00004 of it
    // remains.
    app_.Seconds(5);
    EXPECT_NEAR(camera->transform.localPosition.x, heroes[2].viewPosition.x, 1e-2);
    EXPECT_NEAR(camera->transform.localPosition.y, heroes[2].viewPosition.y, 1e-2);
    EXPECT_NEAR(camera->transform.localPosition.z, heroes[2].viewPosition.z, 1e-2);
    const auto& view = heroes[2].viewRotation;
    const auto target = engine::Quaternion::Euler(view.x, view.y, view.z);
    const auto q = camera->transform.localRotation;
    // The same rotation, whichever sign the quaternion carries.
    EXPECT_NEAR(std::fabs(q.x * target.x + q.y * target.y + q.z * target.z + q.w * target.w), 1.0f, 1e-4);
}

TEST_F(HeroPresentationTest, ArrowKeyFlagStaysUntilTheAnimatorLeavesItsState) {
    Open();
    auto* model = engine::GameObject::Find("HeroModel");
    ASSERT_NE(model, nullptr);
    auto* animator = model->GetComponent<HeroPoseAnimator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->CurrentStateName(), "Idle");

    engine::Input::QueueKeyPress(engine::KeyCode::RightArrow);
    app_.Frames(1);  // the key goes down; the animator has not seen the flag yet
    EXPECT_TRUE(animator->GetBool("Next"));
    app_.Frames(1);  // the animator leaves "Idle", the changer notices and lowers the flag
    EXPECT_EQ(animator->CurrentStateName(), "PoseNext");
    EXPECT_FALSE(animator->GetBool("Next"));
}

TEST_F(HeroPresentationTest, TurntableSpinsSlowlyAndFollowsADragThatStartsOnIt) {
    Open();
    auto* model = engine::GameObject::Find("HeroModel");
    ASSERT_NE(model, nullptr);
    const float before = model->transform.localRotation.Yaw();
    app_.Seconds(1);
    // -2 x 10 rotations per minute x 1 s = -20 degrees.
    auto turned = [&] { return std::remainder(model->transform.localRotation.Yaw() - before, 360.0f); };
    // The remainder folds the difference into -180 to 180: a yaw going from 10 to 350 differs by
    // 340 and reads as -20.
    EXPECT_NEAR(turned(), -20.0f, 0.5f);

    const engine::Rect area = model->GetComponent<engine::RectTransform>()->ScreenRect();
    engine::Input::QueuePointerMove(area.Center());
    engine::Input::QueuePointerButton(0, true);
    app_.Frames(1);
    // Taken after the press has had its own frame, so the next difference holds just the 40 pixel
    // move and one frame of spin.
    const float grabbed = turned();
    engine::Input::QueuePointerMove({area.Center().x + 40, area.Center().y});
    app_.Frames(1);
    // 40 pixels x 0.5 degrees per pixel, against the slow spin of one frame.
    EXPECT_NEAR(turned() - grabbed, -20.0f - 20.0f / 60.0f, 0.1f);
    // The button has to be up before the pointer moves away, or the move would still count as part
    // of the first drag.
    engine::Input::QueuePointerButton(0, false);
    app_.Frames(1);

    // A drag that starts elsewhere leaves it to its slow spin.
    engine::Input::QueuePointerMove({5, 5});
    engine::Input::QueuePointerButton(0, true);
    app_.Frames(1);
    const float elsewhere = turned();
    engine::Input::QueuePointerMove({205, 5});
    // Had this drag been followed, its 200 pixels would have turned the model by 100 degrees
    // instead of a third of one.
    app_.Frames(1);
    EXPECT_NEAR(turned() - elsewhere, -20.0f / 60.0f, 0.05f);
}

// Under a dialog the hero neither poses to the arrows, which move between the dialog's
// buttons, nor turns to a drag that starts over it.
TEST_F(HeroPresentationTest, ADialogInFrontKeepsTheArrowsAndTheDragFromTheHero) {
    Open();
    auto* model = engine::GameObject::Find("HeroModel");
    ASSERT_NE(model, nullptr);
    auto* animator = model->GetComponent<HeroPoseAnimator>();
    ASSERT_NE(animator, nullptr);
    Call("Dialogbox", "Show", "Quit?");
    app_.Frames(2);

    engine::Input::QueueKeyPress(engine::KeyCode::RightArrow);
    app_.Frames(2);
    EXPECT_FALSE(animator->GetBool("Next"));
    EXPECT_EQ(animator->CurrentStateName(), "Idle");

    const engine::Rect area = model->GetComponent<engine::RectTransform>()->ScreenRect();
    engine::Input::QueuePointerMove(area.Center());
    engine::Input::QueuePointerButton(0, true);
    app_.Frames(1);
    const float grabbed = model->transform.localRotation.Yaw();
    engine::Input::QueuePointerMove({area.Center().x + 40, area.Center().y});
    app_.Frames(1);
    EXPECT_NEAR(std::remainder(model->transform.localRotation.Yaw() - grabbed, 360.0f), -20.0f / 60.0f, 0.05f);
    engine::Input::QueuePointerButton(0, false);
    app_.Frames(1);
}

}  // namespace
