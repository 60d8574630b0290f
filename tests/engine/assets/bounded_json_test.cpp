#include "engine/assets/bounded_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(BoundedJson, RefusesDocumentsNestedPastTheLimitAndTextThatIsNotJson) {
    const struct {
        std::string text;
        const char* problem;  // none: the document is read
    } cases[] = {
        {R"({"a": [1, {"b": null}], "c": "[[[["})", nullptr},
        {Nested(64), nullptr},
        {R"({"a": )" + Nested(63) + "}", nullptr},
        {Nested(65), "nested deeper than 64 levels"},
        {R"({"a": )" + Nested(64) + "}", "nested deeper than 64 levels"},
        {"[" + Nested(500000), "nested deeper than 64 levels"},  // never closed either
        {"{broken", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1e999]", "not valid JSON"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto document = engine::ParseBoundedJson(c.text, &problem);
        const std::string shown = c.text.substr(0, 40);
        if (!c.problem) {
            EXPECT_FALSE(document.is_discarded()) << shown << ": " << problem;
            EXPECT_EQ(document, nlohmann::json::parse(c.text)) << shown;
            continue;
        }
        EXPECT_TRUE(document.is_discarded()) << shown;
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << shown << ": " << problem;
    }
}

}  // namespace
