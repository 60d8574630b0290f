/*
 * Checks the two kinds of thing that Resources hands out by name: object trees built from
 * registered templates, and textures or sprites. A template is a callback that fills in a root
 * which Instantiate has already made and named. Textures come either from an object registered in
 * memory or from a PNG file in the sprites folder of the assets directory. Registrations belong to
 * the running application, so each test creates its TestApp first.
 */
#include "engine/assets/resources.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::GameObject;
using engine::Resources;
using engine::testing::TestApp;
using enginetest::Journal;
using enginetest::Recorder;

TEST(Resources, InstantiateNamesTheRootAfterTheTemplateAndWakesItsComponentsAfterTheBuild) {
    // Declared before the application so that it is destroyed after it, since the recorder's hooks
    // still write to it during teardown.
    Journal journal;
    TestApp app;
    Resources::RegisterTemplate("UI", [&](GameObject& root) {
        journal.push_back("building " + root.name());
        auto* menus = GameObject::Create("Menus", &root);
        auto* recorder = menus->AddComponent<Recorder>(&journal, "menus");
        // Set after AddComponent yet still in time for Awake, because waking waits until the
        // builder returns. Awake therefore sees 3.
        recorder->value = 3;
        journal.push_back("built");
    });
    auto* parent = GameObject::Create("level");
    GameObject* ui = Resources::Instantiate("UI", parent);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->name(), "UI(Clone)");
    EXPECT_EQ(ui->parent(), parent);
    EXPECT_EQ(GameObject::Find("UI(Clone)"), ui);
    EXPECT_EQ(journal, (Journal{"building UI(Clone)", "built", "menus.Awake", "menus.OnEnable"}));
    EXPECT_EQ(ui->FindChild("Menus")->GetComponent<Recorder>()->valueSeenInAwake, 3);

    // Every instance is a fresh copy with the same name.
    GameObject* second = Resources::Instantiate("UI");
    EXPECT_NE(second, ui);
    EXPECT_EQ(second->name(), "UI(Clone)");
}

TEST(Resources, AnUnknownTemplateGivesNoneAndALogLine) {
    TestApp app;
    EXPECT_FALSE(Resources::HasTemplate("Nope"));
    EXPECT_EQ(Resources::Instantiate("Nope"), nullptr);
    EXPECT_TRUE(app.LogContains("Resource template not found: Nope"));
}

TEST(Resources, ABuilderThatThrowsIsLoggedAndLeavesTheRootItMade) {
    TestApp app;
    // Instantiate catches the exception, logs its text and still returns the root, so a caller can
    // receive a tree that is only partly built.
    Resources::RegisterTemplate("Broken", [](GameObject&) { throw std::runtime_error("template failed"); });
    GameObject* root = Resources::Instantiate("Broken");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Broken(Clone)");
    // Using at(0) makes an empty log fail the test with an exception instead of reading past the
    // end.
    EXPECT_EQ(enginetest::LinesOf(engine::LogLevel::Exception).at(0).text, "template failed");
}

TEST(Resources, TexturesComeFromRegistrationOrFromPngHeadersUnderSprites) {
    engine::testing::TempDirectory assets;
    // A PNG signature and IHDR chunk are all the loader reads: 40 x 24 pixels.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                 'I',  'H', 'D', 'R', 0,    0,    0,    40,   0, 0, 0, 24};
    // The length is passed explicitly because the header contains zero bytes, and a plain C string
    // would end at the first of them.
    enginetest::WriteText(assets.path() / "sprites" / "hero.png",
                          std::string_view(reinterpret_cast<const char*>(png), sizeof png));
    // The extension alone is not enough: without the signature the file gives no texture.
    enginetest::WriteText(assets.path() / "sprites" / "fake.png", "not a picture at all, really");
    engine::ApplicationOptions options;
    options.assetsDirectory = assets.path();
    TestApp app(options);

    auto sprite = Resources::LoadSprite("hero");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture->width, 40);
    EXPECT_EQ(sprite->texture->height, 24);
    EXPECT_EQ(sprite->rect, (engine::Rect{0, 0, 40, 24}));
    EXPECT_EQ(Resources::LoadTexture("fake"), nullptr);
    EXPECT_EQ(Resources::LoadTexture("missing"), nullptr);
    EXPECT_EQ(Resources::LoadTexture("../sprites/hero"), nullptr);  // names, never paths

    auto generated = std::make_shared<engine::Texture>();
    generated->name = "Dot";
    generated->width = generated->height = 2;
    // One 32-bit value for each pixel, so 2 x 2 needs four.
    generated->pixels.assign(4, 0xffffffffu);
    Resources::RegisterTexture(generated);
    // Comparing shared pointers compares addresses, so this asks for the registered object itself
    // and not an equal copy.
    EXPECT_EQ(Resources::LoadTexture("Dot"), generated);
}

}  // namespace
