/*
 * Records a frame as a list of plain commands, compares it with another frame and replays it
 * through SDL. Begin must come before the Add calls, because the gradient's rectangle and the
 * coverage flags of fills and copies are worked out from its size as they are recorded.
 * DifferenceFrom reduces two lists to one rectangle that can serve as Draw's clip, and Draw uses
 * the coverage flags to skip hidden layers. Textures are held as bare pointers, so they must still
 * exist when the list is drawn.
 */
#include "engine/render/draw_list.hpp"

namespace engine::render {
namespace {

bool Same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Same(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// Add calls leave the fields their kind does not use at the defaults, so comparing every field
// works for all kinds. Textures compare by pointer, not by their pixels.
bool DrawCommand::operator==(const DrawCommand& other) const {
    return kind == other.kind && coversTarget == other.coversTarget && blend == other.blend &&
           texture == other.texture && Same(source, other.source) && Same(target, other.target) &&
           Same(color, other.color) && Same(bottom, other.bottom);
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

void DrawList::Draw(SDL_Renderer* renderer, const SDL_Rect* clip) const {
    std::size_t first = 0;
    // The index is tested before it is decremented, so the unsigned counter stops correctly at
    // zero and an empty list is never read. With no covering command, drawing starts at 0.
    for (std::size_t i = commands_.size(); i-- > 0;)
        if (commands_[i].coversTarget) {
            first = i;
            break;
        }
    // A null clip switches clipping off, so a rectangle set earlier on the renderer does not
    // linger.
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
                // Two triangles share the diagonal from top left to bottom right. Each horizontal
                // edge has one colour at both ends, so the blend runs only from top to bottom.
                const int indices[6] = {0, 1, 2, 0, 2, 3};
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);  // both ends are opaque
                SDL_RenderGeometry(renderer, nullptr, vertices, 4, indices, 6);
                break;
            }
            // The coverage test matters when no command covers the target: the first one is then
            // index 0, and a translucent fill there still has to blend.
            case DrawCommand::Kind::Fill:
                // Nothing shows through an opaque layer, so it needs no blending.
                SDL_SetRenderDrawBlendMode(renderer,
                                           i == first && c.coversTarget ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
                SDL_RenderFillRect(renderer, &c.target);
                break;
            case DrawCommand::Kind::Copy:
                // SDL keeps these settings on the texture itself, so they are set again for each
                // copy; two commands may share a texture with different tints.
                SDL_SetTextureBlendMode(c.texture, c.blend);
                SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
                SDL_SetTextureAlphaMod(c.texture, c.color.a);
                SDL_RenderCopy(renderer, c.texture, &c.source, &c.target);
                break;
        }
    }
    if (clip) SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace engine::render
