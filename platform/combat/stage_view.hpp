// Draws the fight: the level's backdrop and one picture per fighter on a canvas behind
// the interface, nearer fighters in front. The fight itself knows nothing of it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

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
    // Looks up the sprites of fighters that look like `look` ahead of their first appearance,
    // so that no frame of the fight does it.
    void Prepare(const std::string& look);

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
        // The pieces' rectangles, placed every frame; they live as long as their pieces.
        engine::RectTransform *rootRect, *shadowRect, *bodyRect, *barBackRect, *barFillRect, *markerRect;
    };
    using Sheet = std::array<std::shared_ptr<const engine::Sprite>, 12>;
    const std::shared_ptr<const engine::Sprite>& SpriteFor(std::size_t slot, const Fighter& fighter, bool walkFrame);

    std::vector<Slot> slots_;
    // The slots' pieces as the references last found them, looked up again only when the
    // object tree changed (a piece can only be gone then): weak checks cost a cache miss each.
    struct Pieces {
        engine::GameObject* root;
        engine::Image *shadow, *body, *barBack, *barFill, *marker;
    };
    std::vector<Pieces> pieces_;
    std::uint64_t piecesVersion_ = ~std::uint64_t{0};
    using Sheets = std::map<std::string, Sheet, std::less<>>;
    Sheets::iterator SheetNamed(const std::string& look);
    Sheets sprites_;
    // Each slot's fighter and sheet as last drawn, so the frame looks no sheet up by name.
    struct LastDrawn {
        const Fighter* fighter = nullptr;
        const std::pair<const std::string, Sheet>* sheet = nullptr;
    };
    std::array<LastDrawn, kSlots> lastInSlot_{};
    std::vector<Fighter*> order_;
};

}  // namespace combat
