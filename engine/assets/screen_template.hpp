// Screen object templates authored as data: a JSON tree of objects with rectangle layouts,
// images, labels and buttons ({"type": "ScreenTemplate", "root": {...}}), so a build can
// restyle a screen without code. Resources finds them as assets/templates/NAME.json.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {

inline constexpr std::string_view kScreenTemplateType = "ScreenTemplate";

// What a template file says, checked whole before anything is built.
enum class ScreenTemplateRead {
    Built,      // a screen template: `build` is set
    OtherKind,  // a JSON value of another kind of asset (no "type" of "ScreenTemplate")
    Refused,    // not JSON, or a screen template that is not valid: `error` says why
};

// Reads template text. `build` fills a root object the way a template registered in code
// does; what it makes wakes when the caller's construction scope ends.
ScreenTemplateRead ReadScreenTemplate(std::string_view jsonText, std::function<void(GameObject&)>& build,
                                      std::string& error);

}  // namespace engine
