#include "engine/ui/ui_builder.hpp"

#include "engine/assets/resources.hpp"
#include "engine/ui/canvas.hpp"

namespace engine::ui {

GameObject* MakeCanvas(const std::string& name, Vector2 reference, float match, int sortingOrder) {
    GameObject* object = GameObject::Create(name);
    auto* canvas = object->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    auto* scaler = object->AddComponent<CanvasScaler>();
    scaler->referenceResolution = reference;
    scaler->matchWidthOrHeight = match;
    object->AddComponent<GraphicRaycaster>();
    return object;
}

GameObject* MakeRect(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* object = GameObject::Create(name, parent);
    // The layout is added first, so that graphics added by the callers already have a rectangle.
    object->AddComponent<RectTransform>()->Place(anchor, position, size);
    return object;
}

GameObject* MakeStretched(GameObject* parent, const std::string& name) {
    GameObject* object = GameObject::Create(name, parent);
    object->AddComponent<RectTransform>()->Stretch();
    return object;
}

Image* MakeImage(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                 Color color, const std::string& sprite) {
    auto* image = MakeRect(parent, name, anchor, position, size)->AddComponent<Image>();
    image->color = color;
    // An empty name skips the load and leaves the image's sprite at its default.
    if (!sprite.empty()) image->sprite = Resources::LoadSprite(sprite);
    return image;
}

Text* MakeLabel(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                const std::string& text, int fontSize, Color color, TextAnchor alignment) {
    auto* label = MakeRect(parent, name, anchor, position, size)->AddComponent<Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->color = color;
    label->alignment = alignment;
    return label;
}

Button* MakeButton(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                   const std::string& caption, Color background, std::function<void()> onClick, int fontSize,
                   Color captionColor) {
    auto* image = MakeImage(parent, name, anchor, position, size, background);
    auto* button = image->gameObject()->AddComponent<Button>();
    // The tint applies to the background image; the caption keeps its own colour.
    button->targetGraphic = image;
    // An empty std::function throws when called, so it is not subscribed; the button can still get
    // a handler later.
    if (onClick) button->onClick.Subscribe(std::move(onClick));
    // An empty caption creates no child object at all.
    if (!caption.empty()) {
        auto* label = MakeLabel(image->gameObject(), "Text", kCenter, {0, 0}, size, caption, fontSize, captionColor);
        // Replaces the anchors and size that MakeLabel has just set, so the caption follows the
        // button if it is resized later. The size passed above has no lasting effect.
        label->gameObject()->GetComponent<RectTransform>()->Stretch();
    }
    return button;
}

EventSystem* MakeEventSystem(GameObject* firstSelected, std::vector<GameObject*> preferred) {
    auto* events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    if (firstSelected) events->SetSelectedGameObject(firstSelected);
    if (preferred.empty() && firstSelected) preferred.push_back(firstSelected);
    for (auto* object : preferred) events->preferredSelection.emplace_back(object);
    return events;
}

}  // namespace engine::ui
