// Rich-text markup of text labels: <b>, <i>, <color=#RRGGBB[AA]> and <size=N>, split into
// runs of one style each. Tags that do not parse are kept as literal text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace engine::render {

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    std::optional<Color> color;  // replaces the label's colour (its alpha still applies)
    std::optional<float> size;   // in canvas units, replaces the label's font size
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// With `richText` false the whole text is one plain run. Runs never hold an empty text.
std::vector<TextRun> ParseRichText(std::string_view text, bool richText);

}  // namespace engine::render
