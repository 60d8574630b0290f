#include "engine/render/draw_list.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/software_pictures.hpp"

namespace engine::render {
namespace {

// 32 rows of a 1280-pixel frame are 160 KiB: with the pictures drawn into them, well inside
// a core's own cache.
constexpr int kBandRows = 32;

}  // namespace
namespace {


bool Same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Same(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

bool DrawCommand::operator==(const DrawCommand& other) const {
    return kind == other.kind && coversTarget == other.coversTarget && blend == other.blend &&
           texture == other.texture && Same(source, other.source) && Same(target, other.target) &&
           Same(color, other.color) && Same(bottom, other.bottom) && wraps == other.wraps &&
           shift.x == other.shift.x && shift.y == other.shift.y;
}

void DrawList::Begin(int width, int height) {
    width_ = width;
    height_ = height;
    commands_.clear();
}

// A rectangle may overshoot the target and still cover it: on 1280x720, {-10, 0, 1300, 720}
// reaches from -10 to 1290 and passes, while {1, 0, 1280, 720} leaves the first column bare and
// fails.
bool DrawList::Covers(SDL_Rect target) const {
    return target.x <= 0 && target.y <= 0 && target.x + target.w >= width_ && target.y + target.h >= height_;
}

void DrawList::AddClear(SDL_Color color) {
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Clear;
    command.coversTarget = true;
    // The caller's alpha is dropped, which keeps the coverage flag above true.
    command.color = {color.r, color.g, color.b, SDL_ALPHA_OPAQUE};
}

void DrawList::AddGradient(SDL_Color top, SDL_Color bottom) {
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Gradient;
    command.target = {0, 0, width_, height_};
    command.color = top;
    command.bottom = bottom;
}

void DrawList::AddFill(SDL_Rect target, SDL_Color color) {
    // Empty rectangles are not recorded, so an invisible element cannot make two frames compare
    // unequal.
    if (target.w <= 0 || target.h <= 0) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Fill;
    command.coversTarget = color.a == SDL_ALPHA_OPAQUE && Covers(target);
    command.target = target;
    command.color = color;
}

void DrawList::AddCopy(SDL_Texture* texture, SDL_Rect source, SDL_Rect target, SDL_Color modulation,
                       SDL_BlendMode blend, bool opaqueTexture) {
    if (!texture || target.w <= 0 || target.h <= 0) return;
    DrawCommand& command = commands_.emplace_back();
    command.kind = DrawCommand::Kind::Copy;
    // All four conditions are needed: a modulation alpha of 254 or an additive blend would let the
    // layers beneath show, and Draw would wrongly leave them out.
    command.coversTarget =
        opaqueTexture && modulation.a == SDL_ALPHA_OPAQUE && blend == SDL_BLENDMODE_BLEND && Covers(target);
    command.blend = blend;
    command.texture = texture;
    command.source = source;
    command.target = target;
    command.color = modulation;
}

void DrawList::AddWrappedCopy(SDL_Texture* texture, SDL_Rect source, SDL_Rect target, SDL_Point shift,
                              SDL_Color modulation, bool opaqueTexture) {
    AddCopy(texture, source, target, modulation, SDL_BLENDMODE_BLEND, opaqueTexture);
    if (commands_.empty() || commands_.back().texture != texture) return;
    DrawCommand& command = commands_.back();
    command.wraps = true;
    command.shift = {target.w > 0 ? ((shift.x % target.w) + target.w) % target.w : 0,
                     target.h > 0 ? ((shift.y % target.h) + target.h) % target.h : 0};
}

bool DrawList::operator==(const DrawList& other) const {
    return width_ == other.width_ && height_ == other.height_ && commands_ == other.commands_;
}

SDL_Rect DrawList::Bounds(const DrawCommand& command) const {
    // A clear records no target rectangle, so its bounds have to come from the frame size.
    if (command.kind == DrawCommand::Kind::Clear || command.kind == DrawCommand::Kind::Gradient)
        return {0, 0, width_, height_};
    return command.target;
}

SDL_Rect DrawList::DifferenceFrom(const DrawList& other) const {
    const SDL_Rect whole{0, 0, width_, height_};
    if (width_ != other.width_ || height_ != other.height_) return whole;
    SDL_Rect area{0, 0, 0, 0};
    auto add = [&](const DrawCommand& command) {
        const SDL_Rect bounds = Bounds(command);
        // SDL ignores an empty rectangle in a union, so the zero-sized start does not stretch the
        // area to the origin.
        SDL_UnionRect(&area, &bounds, &area);
    };
    const std::size_t n = commands_.size(), m = other.commands_.size();
    if (n == m) {
        for (std::size_t i = 0; i < n; ++i)
            if (!(commands_[i] == other.commands_[i])) {
                // Both versions count: something that moved must be painted at its new place and
                // erased from its old one.
                add(commands_[i]);
                add(other.commands_[i]);
            }
    } else {
        // Something came or went: whatever lies between the common start and end differs.
        std::size_t prefix = 0, suffix = 0;
        while (prefix < n && prefix < m && commands_[prefix] == other.commands_[prefix]) ++prefix;
        // The limits keep a command from being matched from both ends. For A A A against A A the
        // prefix is 2 and the suffix must stay 0, leaving the third A as the difference; an
        // unlimited suffix of 2 would leave nothing to report.
        while (suffix < n - prefix && suffix < m - prefix &&
               commands_[n - 1 - suffix] == other.commands_[m - 1 - suffix])
            ++suffix;
        for (std::size_t i = prefix; i < n - suffix; ++i) add(commands_[i]);
        for (std::size_t i = prefix; i < m - suffix; ++i) add(other.commands_[i]);
    }
    SDL_Rect clipped{0, 0, 0, 0};
    // Targets may hang over the edge, so the result is cut to the frame. Equal lists leave the
    // area at zero size, and so the result is empty.
    SDL_IntersectRect(&area, &whole, &clipped);
    return clipped;
}

std::size_t DrawList::FirstDrawn() const {
    for (std::size_t i = commands_.size(); i-- > 0;)
        if (commands_[i].coversTarget) return i;
    return 0;
}

SDL_Rect DrawList::ExactClip(SDL_Rect area, const SoftwarePictures* pictures) const {
    const SDL_Rect whole{0, 0, width_, height_};
    const std::size_t first = FirstDrawn();
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t i = first; i < commands_.size(); ++i) {
            const DrawCommand& c = commands_[i];
            const bool scaled = c.source.w != c.target.w || c.source.h != c.target.h;
            const bool exact =
                c.kind == DrawCommand::Kind::Clear || c.kind == DrawCommand::Kind::Fill ||
                (c.kind == DrawCommand::Kind::Copy && (pictures ? pictures->ClipsExactly(c) : !scaled));
            if (exact) continue;
            SDL_Rect bounds = Bounds(c), visible{};
            if (!SDL_IntersectRect(&bounds, &whole, &visible) || !SDL_HasIntersection(&visible, &area)) continue;
            SDL_Rect both{};
            SDL_IntersectRect(&visible, &area, &both);
            if (both.w == visible.w && both.h == visible.h) continue;
            SDL_UnionRect(&area, &visible, &area);
            grown = true;
        }
    }
    return area;
}

void DrawList::Draw(SDL_Renderer* renderer, const SDL_Rect* clip, SoftwarePictures* pictures,
                    DrawnPart* drawn) const {
    const SDL_Rect whole{0, 0, width_, height_};
    SDL_Rect area{};
    if (!SDL_IntersectRect(clip ? clip : &whole, &whole, &area)) return;
    if (!pictures) {
        DrawCommands(renderer, clip, pictures);
        if (drawn) {
            SDL_RenderFlush(renderer);
            drawn->Drawn(area);
        }
        return;
    }
    for (int top = area.y; top < area.y + area.h;) {
        const int bottom = BandEnd(std::min(top + kBandRows, area.y + area.h), area, *pictures);
        const SDL_Rect band{area.x, top, area.w, bottom - top};
        DrawCommands(renderer, &band, pictures);
        if (drawn) {
            SDL_RenderFlush(renderer);  // what SDL has queued for the band lands before it is read
            drawn->Drawn(band);
        }
        top = bottom;
    }
}

int DrawList::BandEnd(int row, const SDL_Rect& area, const SoftwarePictures& pictures) const {
    const int bottom = area.y + area.h;
    const std::size_t first = FirstDrawn();
    for (bool moved = true; moved && row < bottom;) {
        moved = false;
        for (std::size_t i = first; i < commands_.size(); ++i) {
            const DrawCommand& c = commands_[i];
            if (c.kind == DrawCommand::Kind::Fill || c.kind == DrawCommand::Kind::Clear ||
                (c.kind == DrawCommand::Kind::Copy && pictures.DrawsInParts(c)))
                continue;
            const SDL_Rect bounds = Bounds(c);
            if (bounds.y < row && row < bounds.y + bounds.h && bounds.x < area.x + area.w &&
                area.x < bounds.x + bounds.w) {
                row = std::min(bounds.y + bounds.h, bottom);
                moved = true;
            }
        }
    }
    return row;
}

void DrawList::DrawCommands(SDL_Renderer* renderer, const SDL_Rect* clip, SoftwarePictures* pictures) const {
    const std::size_t first = FirstDrawn();
    SDL_RenderSetClipRect(renderer, clip);
    for (std::size_t i = first; i < commands_.size(); ++i) {
        const DrawCommand& c = commands_[i];
        if (clip) {
            const SDL_Rect bounds = Bounds(c);
            if (!SDL_HasIntersection(&bounds, clip)) continue;
        }
        switch (c.kind) {
            case DrawCommand::Kind::Clear:
                SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
                if (clip) {
                    // Clearing ignores the clip rectangle.
                    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
                    SDL_RenderFillRect(renderer, clip);
                } else {
                    SDL_RenderClear(renderer);
                }
                break;
            case DrawCommand::Kind::Gradient: {
                const float w = static_cast<float>(c.target.w), h = static_cast<float>(c.target.h);
                const SDL_Vertex vertices[4] = {{{0, 0}, c.color, {0, 0}},
                                                {{w, 0}, c.color, {0, 0}},
                                                {{w, h}, c.bottom, {0, 0}},
                                                {{0, h}, c.bottom, {0, 0}}};
                const int indices[6] = {0, 1, 2, 0, 2, 3};
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);  // both ends are opaque
                SDL_RenderGeometry(renderer, nullptr, vertices, 4, indices, 6);
                break;
            }
            case DrawCommand::Kind::Fill:
                if (pictures) {
                    pictures->FillRect(c, clip);
                    break;
                }
                // Blending an opaque colour gives that colour: it needs no blending.
                SDL_SetRenderDrawBlendMode(renderer,
                                           c.color.a == SDL_ALPHA_OPAQUE ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
                SDL_RenderFillRect(renderer, &c.target);
                break;
            case DrawCommand::Kind::Copy:
                if (pictures && pictures->Copy(c, clip)) break;
                SDL_SetTextureBlendMode(c.texture, c.blend);
                SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
                SDL_SetTextureAlphaMod(c.texture, c.color.a);
                if (!c.wraps) {
                    SDL_RenderCopy(renderer, c.texture, &c.source, &c.target);
                    break;
                }
                // Pieces of the texture itself, each scaled to where it lands.
                ForEachWrappedPiece(c, [&](SDL_Rect from, SDL_Rect to) {
                    const double sx = static_cast<double>(c.source.w) / c.target.w;
                    const double sy = static_cast<double>(c.source.h) / c.target.h;
                    const int x0 = static_cast<int>(std::lround(from.x * sx)), y0 = static_cast<int>(std::lround(from.y * sy));
                    const int x1 = static_cast<int>(std::lround((from.x + from.w) * sx));
                    const int y1 = static_cast<int>(std::lround((from.y + from.h) * sy));
                    if (x1 <= x0 || y1 <= y0) return;
                    const SDL_Rect part{c.source.x + x0, c.source.y + y0, x1 - x0, y1 - y0};
                    SDL_RenderCopy(renderer, c.texture, &part, &to);
                });
                break;
        }
    }
    if (clip) SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace engine::render
