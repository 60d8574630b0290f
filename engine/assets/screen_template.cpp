#include "engine/assets/screen_template.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/assets/resources.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"

namespace engine {
namespace {

using nlohmann::json;

// A screen is a few dozen objects; far beyond that a file is a mistake, not a layout.
constexpr int kDeepestNesting = 32;
constexpr int kMostObjects = 2048;

struct RectSpec {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vector2 position, size{100, 100}, pivot{0.5f, 0.5f};
};

struct ImageSpec {
    Color color;
    std::string sprite;
    float cornerRadius = 0;
    bool preserveAspect = false;
    bool raycastTarget = true;
};

struct TextSpec {
    std::string text;
    std::string font = "Arial.ttf";
    int fontSize = 14;
    Color color;
    TextAnchor alignment = TextAnchor::UpperLeft;
    FontStyle fontStyle = FontStyle::Normal;
    bool richText = true;
};

struct ButtonSpec {
    bool interactable = true;
};

struct Node {
    std::string name;
    bool active = true;
    std::optional<RectSpec> rect;
    std::optional<ImageSpec> image;
    std::optional<TextSpec> text;
    std::optional<ButtonSpec> button;
    std::vector<Node> children;
};

// Thrown while reading, caught once at the top: the message names where in the tree.
struct Invalid {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Invalid{where + ": " + what}; }

void OnlyKeys(const json& object, const std::string& where, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) Fail(where, "unknown key \"" + key + "\"");
}

const json& ObjectAt(const json& parent, const char* key, const std::string& where) {
    const auto& value = parent.at(key);
    if (!value.is_object()) Fail(where, std::string("\"") + key + "\" must be an object");
    return value;
}

float Number(const json& value, const std::string& where, const char* key) {
    if (!value.is_number()) Fail(where, std::string("\"") + key + "\" must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::abs(number) > 1e6) Fail(where, std::string("\"") + key + "\" is out of range");
    return static_cast<float>(number);
}

bool Flag(const json& value, const std::string& where, const char* key) {
    if (!value.is_boolean()) Fail(where, std::string("\"") + key + "\" must be true or false");
    return value.get<bool>();
}

std::string Text(const json& value, const std::string& where, const char* key) {
    if (!value.is_string()) Fail(where, std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

Vector2 Pair(const json& value, const std::string& where, const char* key) {
    if (!value.is_array() || value.size() != 2) Fail(where, std::string("\"") + key + "\" must be two numbers");
    return {Number(value[0], where, key), Number(value[1], where, key)};
}

// "#RRGGBB" or "#RRGGBBAA".
Color ColorOf(const json& value, const std::string& where) {
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        Fail(where, "\"color\" must be \"#RRGGBB\" or \"#RRGGBBAA\"");
    std::array<float, 4> channels{1, 1, 1, 1};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        unsigned byte = 0;
        const char* begin = text.data() + 1 + i * 2;
        const auto [end, error] = std::from_chars(begin, begin + 2, byte, 16);
        if (error != std::errc{} || end != begin + 2) Fail(where, "\"color\" holds a non-hexadecimal digit");
        channels[i] = static_cast<float>(byte) / 255.0f;
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

template <class Enum, std::size_t N>
Enum Named(const json& value, const std::string& where, const char* key,
           const std::array<std::pair<std::string_view, Enum>, N>& names) {
    const std::string text = Text(value, where, key);
    for (const auto& [name, entry] : names)
        if (name == text) return entry;
    Fail(where, std::string("\"") + key + "\" has no value \"" + text + "\"");
}

constexpr std::array<std::pair<std::string_view, TextAnchor>, 9> kAlignments{{
    {"UpperLeft", TextAnchor::UpperLeft},
    {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},
    {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter},
    {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},
    {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight},
}};
constexpr std::array<std::pair<std::string_view, FontStyle>, 4> kFontStyles{{
    {"Normal", FontStyle::Normal},
    {"Bold", FontStyle::Bold},
    {"Italic", FontStyle::Italic},
    {"BoldAndItalic", FontStyle::BoldAndItalic},
}};

RectSpec ReadRect(const json& rect, const std::string& where) {
    OnlyKeys(rect, where, {"anchor", "anchorMin", "anchorMax", "position", "size", "pivot", "stretch"});
    RectSpec spec;
    if (rect.contains("stretch")) {
        if (rect.contains("anchor") || rect.contains("anchorMin") || rect.contains("anchorMax") ||
            rect.contains("size"))
            Fail(where, "\"stretch\" covers the parent: it takes no anchor or size");
        // Insets from the parent's edges: left, bottom, right, top.
        std::array<float, 4> insets{};
        const auto& stretch = rect["stretch"];
        if (stretch.is_array() && stretch.size() == 4) {
            for (std::size_t i = 0; i < 4; ++i) insets[i] = Number(stretch[i], where, "stretch");
        } else if (!stretch.is_boolean() || !stretch.get<bool>()) {
            Fail(where, "\"stretch\" must be true or four insets [left, bottom, right, top]");
        }
        spec.anchorMin = {0, 0};
        spec.anchorMax = {1, 1};
        spec.position = {(insets[0] - insets[2]) / 2, (insets[1] - insets[3]) / 2};
        spec.size = {-(insets[0] + insets[2]), -(insets[1] + insets[3])};
    } else {
        if (rect.contains("anchor") && (rect.contains("anchorMin") || rect.contains("anchorMax")))
            Fail(where, "give \"anchor\" or \"anchorMin\" and \"anchorMax\", not both");
        if (rect.contains("anchor")) spec.anchorMin = spec.anchorMax = Pair(rect["anchor"], where, "anchor");
        if (rect.contains("anchorMin")) spec.anchorMin = Pair(rect["anchorMin"], where, "anchorMin");
        if (rect.contains("anchorMax")) spec.anchorMax = Pair(rect["anchorMax"], where, "anchorMax");
        if (rect.contains("size")) spec.size = Pair(rect["size"], where, "size");
        if (rect.contains("position")) spec.position = Pair(rect["position"], where, "position");
    }
    if (rect.contains("pivot")) spec.pivot = Pair(rect["pivot"], where, "pivot");
    return spec;
}

ImageSpec ReadImage(const json& image, const std::string& where) {
    OnlyKeys(image, where, {"color", "sprite", "cornerRadius", "preserveAspect", "raycastTarget"});
    ImageSpec spec;
    if (image.contains("color")) spec.color = ColorOf(image["color"], where);
    if (image.contains("sprite")) spec.sprite = Text(image["sprite"], where, "sprite");
    if (image.contains("cornerRadius")) spec.cornerRadius = Number(image["cornerRadius"], where, "cornerRadius");
    if (image.contains("preserveAspect")) spec.preserveAspect = Flag(image["preserveAspect"], where, "preserveAspect");
    if (image.contains("raycastTarget")) spec.raycastTarget = Flag(image["raycastTarget"], where, "raycastTarget");
    return spec;
}

TextSpec ReadText(const json& text, const std::string& where) {
    OnlyKeys(text, where, {"text", "font", "fontSize", "color", "alignment", "fontStyle", "richText"});
    TextSpec spec;
    if (text.contains("text")) spec.text = Text(text["text"], where, "text");
    if (text.contains("font")) spec.font = Text(text["font"], where, "font");
    if (text.contains("fontSize")) {
        const float size = Number(text["fontSize"], where, "fontSize");
        if (size < 1 || size > 1000 || size != std::floor(size))
            Fail(where, "\"fontSize\" must be a whole number from 1 to 1000");
        spec.fontSize = static_cast<int>(size);
    }
    if (text.contains("color")) spec.color = ColorOf(text["color"], where);
    if (text.contains("alignment")) spec.alignment = Named(text["alignment"], where, "alignment", kAlignments);
    if (text.contains("fontStyle")) spec.fontStyle = Named(text["fontStyle"], where, "fontStyle", kFontStyles);
    if (text.contains("richText")) spec.richText = Flag(text["richText"], where, "richText");
    return spec;
}

Node ReadNode(const json& node, const std::string& where, bool isRoot, int depth, int& count) {
    if (!node.is_object()) Fail(where, "an object must be a JSON object");
    if (depth > kDeepestNesting) Fail(where, "nested deeper than " + std::to_string(kDeepestNesting) + " objects");
    if (++count > kMostObjects) Fail(where, "more than " + std::to_string(kMostObjects) + " objects");
    OnlyKeys(node, where, {"name", "active", "rect", "image", "text", "button", "children"});
    Node read;
    if (node.contains("name")) {
        if (isRoot) Fail(where, "the root takes its name from the template");
        read.name = Text(node["name"], where, "name");
    } else if (!isRoot) {
        Fail(where, "an object needs a \"name\"");
    }
    // Names make the paths screens look their parts up by ("panel/ok").
    if (!isRoot && (read.name.empty() || read.name.find('/') != std::string::npos))
        Fail(where, "a name must be non-empty and hold no '/'");
    const std::string here = isRoot ? where : where + "/" + read.name;
    if (node.contains("active")) read.active = Flag(node["active"], here, "active");
    if (node.contains("rect")) read.rect = ReadRect(ObjectAt(node, "rect", here), here);
    if (node.contains("image")) read.image = ReadImage(ObjectAt(node, "image", here), here);
    if (node.contains("text")) read.text = ReadText(ObjectAt(node, "text", here), here);
    if (read.image && read.text) Fail(here, "an object draws one graphic: give the text a child of its own");
    if (node.contains("button")) {
        const auto& button = ObjectAt(node, "button", here);
        OnlyKeys(button, here, {"interactable"});
        read.button.emplace();
        if (button.contains("interactable"))
            read.button->interactable = Flag(button["interactable"], here, "interactable");
    }
    if (node.contains("children")) {
        const auto& children = node["children"];
        if (!children.is_array()) Fail(here, "\"children\" must be a list");
        for (const auto& child : children) read.children.push_back(ReadNode(child, here, false, depth + 1, count));
    }
    return read;
}

void Build(const Node& node, GameObject& object) {
    if (node.rect) {
        auto* layout = object.AddComponent<RectTransform>();
        layout->anchorMin = node.rect->anchorMin;
        layout->anchorMax = node.rect->anchorMax;
        layout->anchoredPosition = node.rect->position;
        layout->sizeDelta = node.rect->size;
        layout->pivot = node.rect->pivot;
    }
    Graphic* graphic = nullptr;
    if (node.image) {
        auto* image = object.AddComponent<Image>();
        image->color = node.image->color;
        image->cornerRadius = node.image->cornerRadius;
        image->preserveAspect = node.image->preserveAspect;
        image->raycastTarget = node.image->raycastTarget;
        if (!node.image->sprite.empty()) {
            image->sprite = Resources::LoadSprite(node.image->sprite);
            if (!image->sprite) Debug::LogError("Screen template sprite not found: " + node.image->sprite);
        }
        graphic = image;
    }
    if (node.text) {
        auto* text = object.AddComponent<engine::Text>();
        text->text = node.text->text;
        text->font = node.text->font;
        text->fontSize = node.text->fontSize;
        text->color = node.text->color;
        text->alignment = node.text->alignment;
        text->fontStyle = node.text->fontStyle;
        text->richText = node.text->richText;
        graphic = text;
    }
    if (node.button) {
        auto* button = object.AddComponent<Button>();
        button->interactable = node.button->interactable;
        button->targetGraphic = graphic;
    }
    for (const auto& child : node.children) Build(child, *GameObject::Create(child.name, &object));
    if (!node.active) object.SetActive(false);
}

}  // namespace

ScreenTemplateRead ReadScreenTemplate(std::string_view jsonText, std::function<void(GameObject&)>& build,
                                      std::string& error) {
    json document;
    try {
        document = json::parse(jsonText);
    } catch (const json::exception& malformed) {
        // A broken file (a syntax error, a number past any type) is refused, not taken for
        // another kind: its author wants to hear why.
        error = malformed.what();
        return ScreenTemplateRead::Refused;
    }
    if (!document.is_object()) return ScreenTemplateRead::OtherKind;
    const auto type = document.find("type");
    if (type == document.end() || *type != kScreenTemplateType) return ScreenTemplateRead::OtherKind;
    try {
        OnlyKeys(document, "template", {"type", "root"});
        if (!document.contains("root")) Fail("template", "no \"root\" object");
        int count = 0;
        auto root = std::make_shared<const Node>(ReadNode(document["root"], "root", true, 0, count));
        build = [root](GameObject& object) { Build(*root, object); };
        return ScreenTemplateRead::Built;
    } catch (const Invalid& invalid) {
        error = invalid.message;
        return ScreenTemplateRead::Refused;
    }
}

}  // namespace engine
