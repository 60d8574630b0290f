/*
 * Builds sprites that share a texture, and fits an image's rectangle to its sprite.
 */
#include "engine/ui/image.hpp"

#include "engine/ui/rect_transform.hpp"

namespace engine {

std::shared_ptr<const Sprite> Sprite::Create(std::shared_ptr<const Texture> texture, Rect rect, Vector2 pivot) {
    auto sprite = std::make_shared<Sprite>();
    // The name must be read before the move below empties the texture pointer.
    sprite->name = texture ? texture->name : std::string();
    sprite->texture = std::move(texture);
    sprite->rect = rect;
    sprite->pivot = pivot;
    return sprite;
}

void Image::SetNativeSize() {
    auto* layout = gameObject()->GetComponent<RectTransform>();
    if (!sprite || !layout) return;
    // Joining the anchors removes any stretch, so sizeDelta alone sets the size.
    layout->anchorMax = layout->anchorMin;
    layout->sizeDelta = {sprite->rect.width, sprite->rect.height};
}

}  // namespace engine
