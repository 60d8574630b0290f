// Draws the fight: the level's backdrop and one picture per fighter on a canvas behind
// the interface, nearer fighters in front. The fight itself knows nothing of it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {
class Image;
}

namespace combat {

class Fighter;

class StageView final : public engine::Behaviour {
    ENGINE_COMPONENT("StageView")
public:
    int theme = 0;  // backdrop, 0 to kThemeCount - 1
    static constexpr int kThemeCount = 5;
    static constexpr int kSlots = 16;

    // Where a floor point appears on the 1280x720 canvas (y up).
    static engine::Vector2 CanvasPoint(engine::Vector2 floor);

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    struct Slot {
        engine::Ref<engine::GameObject> root;
        engine::Ref<engine::Image> shadow;
        engine::Ref<engine::Image> body;
        engine::Ref<engine::Image> barBack;
        engine::Ref<engine::Image> barFill;
        engine::Ref<engine::Image> marker;
    };
    const std::shared_ptr<const engine::Sprite>& SpriteFor(const Fighter& fighter, bool walkFrame);

    std::vector<Slot> slots_;
    std::map<std::string, std::array<std::shared_ptr<const engine::Sprite>, 12>, std::less<>> sprites_;
    std::vector<Fighter*> order_;
};

}  // namespace combat
