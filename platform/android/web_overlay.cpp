#include "platform/android/web_overlay.hpp"

#include "engine/ui/image.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_builder.hpp"

namespace platform::android {

PageOverlay::PageOverlay(const std::string& name, int sortingOrder, ScreenArea area, std::function<void()> onBack) {
    engine::GameObject* root = engine::ui::MakeCanvas(name, {1280, 720}, 0.5f, sortingOrder);
    engine::GameObject::DontDestroyOnLoad(root);
    engine::GameObject* frame = engine::ui::MakeStretched(root, "Area");
    auto* layout = frame->GetComponent<engine::RectTransform>();
    layout->anchorMin = {area.left, area.bottom};
    layout->anchorMax = {area.right, area.top};
    if (!area.whole()) {
        // A page over part of the screen gets a light edge, so it stands apart from the game.
        auto* edge = engine::ui::MakeStretched(frame, "Edge");
        edge->GetComponent<engine::RectTransform>()->Stretch(-3, -3, -3, -3);
        edge->AddComponent<engine::Image>()->color = {0.82f, 0.85f, 0.92f, 1.0f};
    }
    auto* image = engine::ui::MakeStretched(frame, "Page")->AddComponent<engine::Image>();
    // A page is white until its first picture arrives, as a browser's empty page is.
    image->color = {1, 1, 1, 1};
    if (onBack) root->AddComponent<engine::ModalPanel>()->onBack = std::move(onBack);
    root_.Reset(root);
    image_.Reset(image);
}

PageOverlay::~PageOverlay() {
    if (auto* root = root_.Get()) engine::GameObject::Destroy(root);
}

void PageOverlay::Show(const std::shared_ptr<const PagePicture>& picture) {
    auto* image = image_.Get();
    if (!image || !picture) return;
    auto texture = std::make_shared<engine::Texture>();
    texture->name = root_ ? root_->name() : "WebView";
    texture->width = picture->width;
    texture->height = picture->height;
    texture->pixels = picture->pixels;
    image->sprite = engine::Sprite::Create(
        texture, engine::Rect{0, 0, static_cast<float>(picture->width), static_cast<float>(picture->height)},
        {0.5f, 0.5f});
}

}  // namespace platform::android
