#include "engine/assets/screen_template.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/resources.hpp"
#include "engine/core/log.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::GameObject;
using engine::Resources;

class ScreenTemplateTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& json) {
        enginetest::WriteText(assets_.path() / "templates" / (name + ".json"), json);
    }
    engine::ApplicationOptions Options() const {
        engine::ApplicationOptions options;
        options.assetsDirectory = assets_.path();
        return options;
    }
    static int Errors() { return static_cast<int>(enginetest::LinesOf(engine::LogLevel::Error).size()); }

    engine::testing::TempDirectory assets_;
};

TEST_F(ScreenTemplateTest, AFileBuildsItsTreeWithLayoutsGraphicsAndButtons) {
    Write("Card", R"({"type": "ScreenTemplate", "root": {
        "rect": {"stretch": [10, 20, 30, 40]},
        "image": {"color": "#FF800040", "cornerRadius": 12, "raycastTarget": false},
        "children": [
          {"name": "title", "rect": {"anchor": [0.5, 1], "position": [0, -50], "size": [600, 80], "pivot": [0.5, 1]},
           "text": {"text": "Hello", "fontSize": 40, "color": "#102030", "alignment": "MiddleCenter",
                    "fontStyle": "BoldAndItalic", "richText": false}},
          {"name": "go", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "size": [0, 90]},
           "image": {"color": "#00FF00"}, "button": {"interactable": false},
           "children": [{"name": "Text", "text": {"text": "Go"}}]},
          {"name": "hidden", "active": false}
        ]}})");
    engine::testing::TestApp app(Options());
    auto* root = Resources::Instantiate("Card");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Card(Clone)");

    auto* layout = root->GetComponent<engine::RectTransform>();
    EXPECT_EQ(layout->anchorMin, (engine::Vector2{0, 0}));
    EXPECT_EQ(layout->anchorMax, (engine::Vector2{1, 1}));
    EXPECT_EQ(layout->anchoredPosition, (engine::Vector2{-10, -10}));
    EXPECT_EQ(layout->sizeDelta, (engine::Vector2{-40, -60}));
    auto* backdrop = root->GetComponent<engine::Image>();
    EXPECT_EQ(backdrop->color, (engine::Color{1, 128 / 255.0f, 0, 64 / 255.0f}));
    EXPECT_EQ(backdrop->cornerRadius, 12);
    EXPECT_FALSE(backdrop->raycastTarget);

    auto* title = root->FindChild("title");
    EXPECT_EQ(title->GetComponent<engine::RectTransform>()->pivot, (engine::Vector2{0.5f, 1}));
    auto* text = title->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, "Hello");
    EXPECT_EQ(text->fontSize, 40);
    EXPECT_EQ(text->alignment, engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(text->fontStyle, engine::FontStyle::BoldAndItalic);
    EXPECT_FALSE(text->richText);

    auto* go = root->FindChild("go");
    auto* button = go->GetComponent<engine::Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->interactable);
    EXPECT_EQ(button->targetGraphic, go->GetComponent<engine::Image>());
    EXPECT_EQ(go->FindChild("Text")->GetComponent<engine::Text>()->text, "Go");
    EXPECT_FALSE(root->FindChild("hidden")->activeSelf());

    // A template in code of the same name goes first; every copy is fresh.
    EXPECT_NE(Resources::Instantiate("Card"), root);
    Resources::RegisterTemplate("Card", [](GameObject& made) { GameObject::Create("fromCode", &made); });
    EXPECT_NE(Resources::Instantiate("Card")->FindChild("fromCode"), nullptr);
}

TEST_F(ScreenTemplateTest, ABrokenFileIsRefusedWithOneErrorSayingWhere) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "ScreenTemplate", "root": {"image": {"colour": "#FFFFFF"}}})", "root: unknown key \"colour\""},
        {R"({"type": "ScreenTemplate", "root": {"children": [{"rect": {}}]}})", "root: an object needs a \"name\""},
        {R"({"type": "ScreenTemplate", "root": {"children": [{"name": "a/b"}]}})", "a name must be non-empty"},
        {R"({"type": "ScreenTemplate", "root": {"children": [{"name": "p", "children": [
             {"name": "x", "image": {}, "text": {}}]}]}})",
         "root/p/x: an object draws one graphic"},
        {R"({"type": "ScreenTemplate", "root": {"image": {"color": "#GG0000"}}})", "non-hexadecimal"},
        {R"({"type": "ScreenTemplate", "root": {"text": {"fontSize": 0}}})", "\"fontSize\" must be a whole number"},
        {R"({"type": "ScreenTemplate", "root": {"rect": {"stretch": true, "size": [1, 2]}}})",
         "\"stretch\" covers the parent"},
        {R"({"type": "ScreenTemplate"})", "no \"root\" object"},
        {R"({"type": "ScreenTemplate", "root": {"text": {"text": "unclosed"})", "parse error"},
        {R"({"type": 6666666666666660000000000000003097370663E98281045})", "number overflow"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json);
        Write("Broken", json);
        engine::testing::TestApp app(Options());
        EXPECT_FALSE(Resources::LoadTemplate("Broken"));
        EXPECT_FALSE(Resources::HasTemplate("Broken"));
        ASSERT_EQ(Errors(), 1);
        EXPECT_TRUE(app.LogContains("templates/Broken.json: not a usable screen template: "));
        EXPECT_TRUE(app.LogContains(reason));
    }
}

TEST_F(ScreenTemplateTest, DeepOrHugeTreesAreRefusedBeforeAnythingIsBuilt) {
    std::string deep = R"({"name": "n"})";
    for (int i = 0; i < 40; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
    std::string wide;
    for (int i = 0; i < 3000; ++i) wide += std::string(i ? "," : "") + R"({"name": "n"})";
    for (const auto& [children, reason] :
         {std::pair{deep, "nested deeper than 32"}, {wide, "more than 2048 objects"}}) {
        Write("Big", R"({"type": "ScreenTemplate", "root": {"children": [)" + children + "]}}");
        engine::testing::TestApp app(Options());
        EXPECT_FALSE(Resources::LoadTemplate("Big"));
        EXPECT_TRUE(app.LogContains(reason));
    }
}

TEST_F(ScreenTemplateTest, OtherAssetsMissingFilesAndPathsAreNoTemplates) {
    Write("TarvoManager", R"({"sortingOrder": 100, "modules": []})");
    enginetest::WriteText(assets_.path() / "Outside.json", R"({"type": "ScreenTemplate", "root": {}})");
    engine::testing::TestApp app(Options());
    for (const char* name : {"TarvoManager", "Missing", "../Outside", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Resources::LoadTemplate(name));
    }
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
