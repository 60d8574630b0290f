// A text label: content (with optional <b> and <i> rich-text tags), font, size,
// alignment and colour.
#pragma once

#include <string>

#include "engine/ui/graphic.hpp"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text final : public Graphic {
    ENGINE_COMPONENT("Text")
public:
    Text() { raycastTarget = false; }
    std::string text;
    std::string font = "Arial.ttf";
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
};

}  // namespace engine
