/*
 * Splits marked-up text into runs of one style. ParseRichText scans once, collecting literal
 * characters in `pending` and flushing them as a run whenever a tag is about to change the style.
 * ParseTag decides whether a bracketed piece is a tag, and Apply lays its effect over the style
 * below it. Open tags and the styles they lead to are kept in two parallel stacks, so tags may
 * close out of order.
 */
#include "engine/render/rich_text.hpp"

#include <charconv>

namespace engine::render {
namespace {

struct Style {
    bool bold = false;
    bool italic = false;
    std::optional<Color> color;
    std::optional<float> size;
};

enum class TagKind { Bold, Italic, Color, Size };

struct Tag {
    TagKind kind;
    bool closing = false;
    Style value;  // the field the tag sets, for opening tags
};

std::optional<Color> ParseHexColor(std::string_view hex) {
    if (hex.empty() || hex.front() != '#') return std::nullopt;
    hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // Requiring the parse to reach the end rejects a value such as "#12345g", whose leading digits
    // alone would be accepted.
    if (error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
    // Six digits get an opaque alpha, so both forms read alike: FF8000 becomes FF8000FF, with red
    // in the top byte.
    if (hex.size() == 6) value = value << 8 | 0xffu;
    auto channel = [&](int shift) { return static_cast<float>((value >> shift) & 0xffu) / 255.0f; };
    return Color{channel(24), channel(16), channel(8), channel(0)};
}

std::optional<Tag> ParseTag(std::string_view body) {
    Tag tag{TagKind::Bold, false, {}};
    if (!body.empty() && body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const std::string_view argument = equals == std::string_view::npos ? std::string_view{} : body.substr(equals + 1);
    if (name == "b" || name == "i") {
        // An equals sign is refused even with nothing after it, so "<b=>" stays literal text.
        if (equals != std::string_view::npos) return std::nullopt;
        tag.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
        return tag;
    }
    if (name == "color" || name == "size") {
        tag.kind = name == "color" ? TagKind::Color : TagKind::Size;
        if (tag.closing) return equals == std::string_view::npos ? std::optional<Tag>(tag) : std::nullopt;
        if (tag.kind == TagKind::Color) {
            tag.value.color = ParseHexColor(argument);
            if (!tag.value.color) return std::nullopt;
        } else {
            float size = 0;
            const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), size);
            // The number must fill the whole argument and be above zero, so "12px" and "0" leave
            // the tag as literal text.
            if (error != std::errc{} || end != argument.data() + argument.size() || size <= 0) return std::nullopt;
            tag.value.size = size;
        }
        return tag;
    }
    return std::nullopt;
}

// Lays the effect of one tag of `kind`, whose own values are in `source`, over `style`.
void Apply(TagKind kind, const Style& source, Style& style) {
    switch (kind) {
        case TagKind::Bold:
            style.bold = true;
            break;
        case TagKind::Italic:
            style.italic = true;
            break;
        case TagKind::Color:
            style.color = source.color;
            break;
        case TagKind::Size:
            style.size = source.size;
            break;
    }
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, bool richText) {
    std::vector<TextRun> runs;
    if (!richText) {
        if (!text.empty()) runs.push_back({std::string(text), false, false, std::nullopt, std::nullopt});
        return runs;
    }
    // Each tag kind nests on its own stack, so "<b><i>x</b>y</i>" still reads sensibly.
    std::vector<Style> stack{Style{}};
    // `stack` is always one longer than `open`: stack[0] is the plain style and stack[i + 1] is
    // the style once open[i] applies.
    std::vector<TagKind> open;
    std::string pending;
    // Must run before `stack` changes, because the pending text takes the style on top at that
    // moment.
    auto flush = [&] {
        if (pending.empty()) return;
        const Style& style = stack.back();
        runs.push_back({std::move(pending), style.bold, style.italic, style.color, style.size});
        pending.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto close = text[at] == '<' ? text.find('>', at) : std::string_view::npos;
        const auto tag = close == std::string_view::npos ? std::nullopt : ParseTag(text.substr(at + 1, close - at - 1));
        if (!tag) {
            // Only one character is consumed, so a tag can begin right after a stray bracket: in
            // "<<b>" the first "<" is text and "<b>" is still found.
            pending += text[at++];
            continue;
        }
        if (tag->closing) {
            // A closing tag with nothing of its kind open is shown as written.
            auto it = open.end();
            while (it != open.begin() && *(it - 1) != tag->kind) --it;
            if (it == open.begin()) {
                pending.append(text.substr(at, close - at + 1));
                at = close + 1;
                continue;
            }
            flush();
            const auto index = static_cast<std::size_t>(it - 1 - open.begin());
            open.erase(it - 1);
            stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(index) + 1);
            // Re-derive the styles above the removed level from their tags.
            Style style = stack[index];
            // In "<b><i>x</b>y</i>", closing bold leaves `open` with italic and `stack` with plain
            // and bold-italic. The loop rebuilds the latter from plain, so "y" is italic only.
            // Each level still holds its own tag's colour or size, which Apply reads before the
            // level is overwritten.
            for (std::size_t i = index; i < open.size(); ++i) {
                Apply(open[i], stack[i + 1], style);
                stack[i + 1] = style;
            }
        } else {
            flush();
            Style style = stack.back();
            Apply(tag->kind, tag->value, style);
            stack.push_back(style);
            open.push_back(tag->kind);
        }
        at = close + 1;
    }
    // Tags left open need no closing: their style holds to the end of the text.
    flush();
    return runs;
}

}  // namespace engine::render
