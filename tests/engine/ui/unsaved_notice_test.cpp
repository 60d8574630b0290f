#include "engine/ui/unsaved_notice.hpp"

#include <gtest/gtest.h>

#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"

namespace {

// The notice's text on screen, or empty when none is shown.
std::string NoticeOnScreen() {
    for (auto* canvas : engine::Canvas::ActiveCanvases()) {
        std::vector<engine::Graphic*> graphics;
        engine::GraphicRaycaster::CollectGraphics(*canvas->gameObject(), graphics);
        for (auto* graphic : graphics) {
            EXPECT_FALSE(graphic->raycastTarget) << "the notice would swallow clicks";
            if (auto* text = dynamic_cast<engine::Text*>(graphic)) return text->text;
        }
    }
    return "";
}

TEST(UnsavedProgressNotice, NamesTheReasonOverEveryScreenForAFewSecondsThenGoes) {
    engine::testing::TestApp app;
    engine::SceneManager::RegisterScene("A", [] {});
    engine::SceneManager::RegisterScene("B", [] {});
    app.world().LoadSceneNow("A");
    engine::ShowUnsavedProgressNotice("no space left on the device");
    app.Frames(1);
    EXPECT_NE(NoticeOnScreen().find("no space left on the device"), std::string::npos) << NoticeOnScreen();
    engine::SceneManager::LoadScene("B");
    app.Seconds(2);
    EXPECT_NE(NoticeOnScreen(), "") << "a scene change took the notice away";
    app.Seconds(10);
    EXPECT_EQ(NoticeOnScreen(), "");
}

}  // namespace
