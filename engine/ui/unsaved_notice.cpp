#include "engine/ui/unsaved_notice.hpp"

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/ui/ui_builder.hpp"

namespace engine {
namespace {

constexpr float kShownSeconds = 8.0f;

class UnsavedProgressNotice : public Behaviour {
    ENGINE_COMPONENT("UnsavedProgressNotice")
protected:
    void Start() override {
        Invoke([this] { GameObject::Destroy(gameObject()); }, kShownSeconds);
    }
};

}  // namespace

void ShowUnsavedProgressNotice(std::string_view reason) {
    auto* canvas = ui::MakeCanvas("UnsavedProgressNotice", {1280, 720}, 0.5f, 1000);
    GameObject::DontDestroyOnLoad(canvas);
    auto* band = ui::MakeImage(canvas, "Band", ui::kTop, {0, -30}, {1280, 60}, {0.55f, 0.1f, 0.1f, 0.9f});
    band->raycastTarget = false;
    auto* label = ui::MakeLabel(band->gameObject(), "Message", ui::kCenter, {0, 0}, {1240, 60},
                                "Progress cannot be saved (" + std::string(reason) + "): it is lost when you quit", 26);
    label->raycastTarget = false;
    canvas->AddComponent<UnsavedProgressNotice>();
}

}  // namespace engine
