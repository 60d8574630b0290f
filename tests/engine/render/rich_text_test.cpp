#include "engine/render/rich_text.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Color;
using engine::render::ParseRichText;
using engine::render::TextRun;

TextRun Plain(std::string text, bool bold = false, bool italic = false) {
    return {std::move(text), bold, italic, std::nullopt, std::nullopt};
}

TEST(RichText, SplitsTextIntoStyledRuns) {
    struct Case {
        const char* text;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"<i>Please Wait...</i>", {Plain("Please Wait...", false, true)}},
        {"a <b>bold <i>both</i></b> c", {Plain("a "), Plain("bold ", true), Plain("both", true, true), Plain(" c")}},
        // Overlapping tags close their own kind.
        {"<b>x<i>y</b>z</i>", {Plain("x", true), Plain("y", true, true), Plain("z", false, true)}},
        // An unclosed tag styles the rest.
        {"<b>Level 3", {Plain("Level 3", true)}},
        // What is not a tag we know stays text, as do stray closing tags.
        {"1 < 2 <u>u</u> </b>", {Plain("1 < 2 <u>u</u> </b>")}},
        {"<b></b>", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRichText(c.text, true), c.runs) << c.text;
}

TEST(RichText, ReadsColourAndSizeTags) {
    const auto runs = ParseRichText("<color=#ff8000>Coins</color> <size=20>x2</size><color=red>!</color>", true);
    ASSERT_EQ(runs.size(), 4u);
    ASSERT_TRUE(runs[0].color);
    EXPECT_EQ(*runs[0].color, (Color{1, 128.0f / 255, 0, 1}));
    EXPECT_EQ(runs[1].text, " ");
    EXPECT_FALSE(runs[1].color);
    EXPECT_EQ(runs[2].size, 20.0f);
    EXPECT_EQ(runs[3].text, "<color=red>!</color>") << "colour names are not supported and stay text";
}

TEST(RichText, PlainLabelsKeepTheirMarkup) {
    EXPECT_EQ(ParseRichText("<i>x</i>", false), std::vector<TextRun>{Plain("<i>x</i>")});
}

}  // namespace
