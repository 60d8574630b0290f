/*
 * Paints the arena and shows the fighters through a fixed pool of sixteen picture slots. Awake
 * makes the textures it needs and builds the slots, hidden at first. LateUpdate then sorts the
 * fighters from far to near each frame and gives slot i to the i-th of them, so a slot belongs to
 * a place in the drawing order and not to a fighter. Sprites are looked up by look name and kept
 * in sprites_, with a per-slot shortcut in front. Fighters are read here, not changed.
 */
#include "platform/combat/stage_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/assets/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/combat/art.hpp"
#include "platform/combat/fighter.hpp"
#include "platform/combat/health.hpp"

namespace combat {
namespace {

using art::PixelCanvas;
using art::Rgba;
namespace ui = engine::ui;

constexpr float kUnitsPerMetre = 58.0f;
constexpr float kFrontY = 60.0f;       // canvas y of the floor's front edge (z = 0)
constexpr float kDepthRise = 46.0f;    // canvas units per unit of depth
constexpr float kFighterScale = 2.7f;  // canvas units per sprite pixel at the front
constexpr int kBackdropW = 320, kBackdropH = 180;
constexpr int kHorizon = 112;  // backdrop row where the floor starts (maps to z = kMaxZ + a bit)

// Colours of one theme. In theme 2 far and near colour the paper windows and the wooden wall
// instead of two rows of buildings.
struct Palette {
    Rgba skyTop, skyBottom, far, near, window, floorFar, floorNear, line;
};

// Indexed by theme, so the rows must keep the order that PaintBackdrop's theme checks expect.
// Raising kThemeCount without adding a row leaves a palette of zeros.
const Palette kPalettes[StageView::kThemeCount] = {
    // Dusk street, night market, dojo, harbour, rooftop.
    {0x2B1B4DFF, 0xF08A4BFF, 0x3A2650FF, 0x24183AFF, 0xFFD27AFF, 0x4A4452FF, 0x6A6472FF, 0x8C8696FF},
    {0x070B24FF, 0x1C2B6BFF, 0x141B45FF, 0x0C1030FF, 0xFF4FD8FF, 0x22223AFF, 0x34344FFF, 0x50F0FFFF},
    {0x5A3A22FF, 0x8A5A34FF, 0xD8C9A0FF, 0x6B4426FF, 0xF4EAD0FF, 0xB89A5EFF, 0xD0B47AFF, 0x8F7444FF},
    {0x3C7FA8FF, 0xBFE3F0FF, 0x5E6C78FF, 0x3E4A55FF, 0xE8A23CFF, 0x5B6066FF, 0x777C82FF, 0xF2C53DFF},
    {0x020410FF, 0x16204AFF, 0x0E1430FF, 0x080C20FF, 0xFFF3A0FF, 0x2C2F38FF, 0x3D414DFF, 0x5C6170FF},
};

// A fixed generator for scenery: the backdrop must not draw from the fight's random stream.
struct SceneryRandom {
    std::uint32_t state;
    int Next(int bound) {
        // Unsigned arithmetic wraps by definition, so overflow is part of the sequence. The low 8
        // bits are dropped because they repeat quickly in this kind of generator. The result lies
        // in [0, bound), and a bound below 1 counts as 1, which avoids dividing by zero.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(std::max(1, bound)));
    }
};

// Draws one row of buildings standing on baseline, from left to right. The first starts up to 19
// pixels left of the edge, so the row does not always open with a whole building. Widths are 18 to
// 43, gaps 0 to 5, and heights run from minH to maxH - 1, so maxH must exceed minH for any
// variation.
void DrawSkyline(PixelCanvas& c, const Palette& p, SceneryRandom& random, Rgba color, int baseline, int minH, int maxH,
                 bool windows) {
    int x = -random.Next(20);
    while (x < kBackdropW) {
        const int w = 18 + random.Next(26), h = minH + random.Next(maxH - minH);
        c.Fill(x, baseline - h, x + w, baseline, color);
        if (windows)
            for (int wy = baseline - h + 5; wy < baseline - 6; wy += 7)
                for (int wx = x + 3; wx < x + w - 3; wx += 6)
                    if (random.Next(3) != 0) c.Fill(wx, wy, wx + 2, wy + 3, p.window);
        x += w + random.Next(6);
    }
}

void PaintBackdrop(PixelCanvas& c, int theme) {
    const Palette& p = kPalettes[theme];
    // The seed depends on the theme alone (7919 for theme 0, 15838 for theme 1), so a theme is
    // painted the same each time.
    SceneryRandom random{static_cast<std::uint32_t>(7919 * (theme + 1))};
    c.Gradient(0, kHorizon, p.skyTop, p.skyBottom);
    if (theme == 2) {
        // Dojo: a wooden wall with paper windows and a banner.
        c.Fill(0, 0, kBackdropW - 1, kHorizon, p.near);
        for (int x = 14; x < kBackdropW; x += 64) {
            c.Fill(x, 18, x + 40, 80, p.far);
            for (int gx = x + 10; gx < x + 40; gx += 10) c.Fill(gx, 18, gx, 80, p.near);
            c.Fill(x, 49, x + 40, 49, p.near);
        }
        c.Fill(148, 8, 172, 70, 0xB0242AFF);
        c.Ellipse(160, 30, 7, 7, 0xF4EAD0FF);
    } else {
        // Sky objects come before the buildings and the floor, which then cover them. The disc of
        // theme 0, centred on row 96 with radius 22, reaches row 118, past the horizon at 112, and
        // the floor painted later hides that part.
        if (theme == 4 || theme == 1) {
            for (int i = 0; i < 60; ++i) c.Set(random.Next(kBackdropW), random.Next(70), 0xFFFFFFB0);
            if (theme == 4) c.Ellipse(250, 28, 12, 12, 0xF6F1D0FF);
        } else if (theme == 0) {
            c.Ellipse(230, 96, 22, 22, 0xFFC36AFF);
        }
        // The far row goes first, with its base 8 rows higher and taller buildings (28 to 69
        // against 14 to 43), so it shows above the near row painted over it.
        DrawSkyline(c, p, random, p.far, kHorizon - 8, 28, 70, true);
        DrawSkyline(c, p, random, p.near, kHorizon, 14, 44, theme != 3);
        if (theme == 3)
            for (int x = 6; x < kBackdropW; x += 52) {
                c.Fill(x, kHorizon - 22, x + 40, kHorizon, 0xB5462EFF);
                c.Fill(x, kHorizon - 22, x + 40, kHorizon - 20, 0x7A2A1AFF);
            }
    }
    // The floor, lighter towards the front, with depth lines.
    c.Gradient(kHorizon, kBackdropH - 1, p.floorFar, p.floorNear);
    c.Fill(0, kHorizon, kBackdropW - 1, kHorizon + 1, p.line);
    for (int y = kHorizon + 12; y < kBackdropH; y += 16)
        c.Fill(0, y, kBackdropW - 1, y, art::Shade(p.floorNear, 0.88f));
    for (int i = -8; i <= 8; ++i) {
        const float top = 160.0f + static_cast<float>(i) * 26.0f, bottom = 160.0f + static_cast<float>(i) * 54.0f;
        c.Stroke(top, static_cast<float>(kHorizon + 2), bottom, static_cast<float>(kBackdropH), 1,
                 art::WithAlpha(art::Shade(p.floorFar, 0.8f), 150));
    }
    if (theme == 3) c.Fill(0, kBackdropH - 14, kBackdropW - 1, kBackdropH - 12, p.line);
}

void RegisterBackdrop(int theme) {
    const std::string name = "arena_" + std::to_string(theme);
    // A texture already registered is kept, so a later level with the same theme does not paint it
    // again.
    if (engine::Resources::LoadTexture(name)) return;
    art::RegisterPainted(name, kBackdropW, kBackdropH, [theme](PixelCanvas& c) { PaintBackdrop(c, theme); });
}

void RegisterCommonTextures() {
    // The shadow and the marker are registered together, so finding the first stands for both.
    if (engine::Resources::LoadTexture("fighter_shadow")) return;
    art::RegisterPainted("fighter_shadow", 64, 16, [](PixelCanvas& c) { c.Ellipse(32, 8, 31, 7, 0x00000070); });
    art::RegisterPainted("fighter_marker", 24, 16, [](PixelCanvas& c) {
        c.Triangle(1, 1, 23, 1, 12, 15, 0xFFE23AFF);
        c.Outline(0x141018FF);
    });
}

}  // namespace

engine::Vector2 StageView::CanvasPoint(engine::Vector2 floor) {
    // The point (-6, 2) lands at 640 - 348 = 292 across and 60 + 92 = 152 up.
    return {640.0f + floor.x * kUnitsPerMetre, kFrontY + floor.y * kDepthRise};
}

void StageView::Awake() {
    // The field is public and serves as an index into kPalettes, so it is brought into range
    // before anything uses it.
    theme = std::clamp(theme, 0, kThemeCount - 1);
    RegisterBackdrop(theme);
    RegisterCommonTextures();
    engine::GameObject* root = gameObject();
    auto* backdrop = ui::MakeStretched(root, "Backdrop")->AddComponent<engine::Image>();
    backdrop->sprite = engine::Resources::LoadSprite("arena_" + std::to_string(theme));
    backdrop->raycastTarget = false;
    slots_.reserve(kSlots);
    pieces_.reserve(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        auto* slotRoot = ui::MakeRect(root, "Fighter" + std::to_string(i), ui::kBottomLeft, {0, 0}, {0, 0});
        // Braced: the pieces are made, and so drawn, in this order.
        Slot slot{
            slotRoot,
            ui::MakeImage(slotRoot, "Shadow", ui::kCenter, {0, 0}, {110, 26}, {1, 1, 1, 1}, "fighter_shadow"),
            ui::MakeImage(slotRoot, "Body", ui::kCenter, {0, 0}, {130, 194}, {1, 1, 1, 1}),
            ui::MakeImage(slotRoot, "BarBack", ui::kCenter, {0, 0}, {76, 10}, {0.1f, 0.05f, 0.05f, 0.85f}),
            ui::MakeImage(slotRoot, "BarFill", ui::kCenter, {0, 0}, {72, 6}, {0.95f, 0.25f, 0.2f, 1}),
            ui::MakeImage(slotRoot, "Marker", ui::kCenter, {0, 0}, {30, 20}, {1, 1, 1, 1}, "fighter_marker"),
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
        };
        auto rectOf = [](const engine::Component* piece) {
            return piece->gameObject()->GetComponent<engine::RectTransform>();
        };
        // The rectangles are fetched once here because LateUpdate moves them every frame.
        slot.rootRect = slotRoot->GetComponent<engine::RectTransform>();
        slot.shadowRect = rectOf(slot.shadow.Get());
        slot.bodyRect = rectOf(slot.body.Get());
        slot.barBackRect = rectOf(slot.barBack.Get());
        slot.barFillRect = rectOf(slot.barFill.Get());
        slot.markerRect = rectOf(slot.marker.Get());
        for (const auto* image : {&slot.shadow, &slot.body, &slot.barBack, &slot.barFill, &slot.marker})
            (*image)->raycastTarget = false;
        slot.barFill->type = engine::Image::Type::Filled;
        slotRoot->SetActive(false);
        slots_.push_back(slot);
    }
    // order_ takes in all fighters, also those beyond the slots; with this room, up to 32 fit
    // without a new allocation.
    order_.reserve(kSlots * 2);
}

// Finds the sheet for a look, loading its sprites on first use. Entries are ordered pose * 2 +
// facing, with 1 for facing right, and SpriteFor must use the same formula. A Sheet holds twelve,
// so kPoseCount must not exceed 6.
StageView::Sheets::iterator StageView::SheetNamed(const std::string& look) {
    auto it = sprites_.find(look);
    if (it != sprites_.end()) return it;
    Sheet sheet;
    for (int p = 0; p < art::kPoseCount; ++p)
        for (int r = 0; r < 2; ++r)
            sheet[static_cast<std::size_t>(p * 2 + r)] =
                engine::Resources::LoadSprite(art::FighterTextureName(look, static_cast<art::Pose>(p), r == 1));
    return sprites_.emplace(look, std::move(sheet)).first;
}

void StageView::Prepare(const std::string& look) { SheetNamed(look); }

const std::shared_ptr<const engine::Sprite>& StageView::SpriteFor(std::size_t slot, const Fighter& fighter,
                                                                  bool walkFrame) {
    // A slot mostly shows the fighter it showed the frame before.
    auto& last = lastInSlot_[slot];
    // The look is compared as well as the address, since the same object may change its look, or a
    // new fighter may sit at an old one's address.
    if (last.fighter != &fighter || !last.sheet || last.sheet->first != fighter.look) {
        last.fighter = &fighter;
        // Keeping this pointer works because std::map does not move its entries when others are
        // added, and no entry of sprites_ is erased here. A container that relocates its elements
        // would leave it dangling.
        last.sheet = &*SheetNamed(fighter.look);
    }
    const Sheet& sheet = last.sheet->second;
    art::Pose pose = art::Pose::Idle;
    switch (fighter.state()) {
        case Fighter::State::Idle:
            pose = art::Pose::Idle;
            break;
        case Fighter::State::Walk:
            pose = walkFrame ? art::Pose::Walk : art::Pose::Idle;
            break;
        case Fighter::State::Attack:
            pose = fighter.currentAttack() == AttackKind::Punch ? art::Pose::Punch : art::Pose::Kick;
            break;
        case Fighter::State::Hit:
            pose = art::Pose::Hit;
            break;
        case Fighter::State::Down:
            pose = art::Pose::Down;
            break;
    }
    // A pose numbered 2 facing right gives 2 * 2 + 1 = 5. The reference points into sprites_, so
    // no shared pointer is copied.
    return sheet[static_cast<std::size_t>(static_cast<int>(pose) * 2 + (fighter.facing() > 0 ? 1 : 0))];
}

void StageView::LateUpdate() {
    // Sorting works on a copy, which leaves the fighters' own list in its order.
    order_.assign(Fighter::All().begin(), Fighter::All().end());
    // Far fighters first, so nearer ones are drawn over them. An insertion sort: stable, in
    // place (no buffer each frame) and quick over a handful of fighters that are nearly in order.
    for (std::size_t i = 1; i < order_.size(); ++i)
        for (std::size_t j = i; j > 0 && order_[j - 1]->FloorPosition().y < order_[j]->FloorPosition().y; --j)
            std::swap(order_[j - 1], order_[j]);
    // One clock for all fighters: walkers show the walk pose for 0.15 seconds, then the idle pose
    // for 0.15.
    const bool walkFrame = std::fmod(engine::Time::time(), 0.3f) < 0.15f;
    // The raw pointers in pieces_ hold only while the structure version stays the same, so they
    // are renewed before any use below. piecesVersion_ starts at the largest value so that the
    // first frame fills them.
    if (const auto version = engine::World::Current().StructureVersion(); version != piecesVersion_) {
        pieces_.clear();
        for (const Slot& slot : slots_)
            pieces_.push_back({slot.root.Get(), slot.shadow.Get(), slot.body.Get(), slot.barBack.Get(),
                               slot.barFill.Get(), slot.marker.Get()});
        piecesVersion_ = version;
    }
    // Slots were created in index order and are drawn in it, so the far-to-near sort puts near
    // fighters on top. Fighters past the last slot get no picture.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        auto* root = pieces_[i].root;
        // A hidden slot without a fighter stays as it is, whole or torn down.
        if (i >= order_.size() && (!root || !root->activeSelf())) continue;
        auto *shadow = pieces_[i].shadow, *body = pieces_[i].body, *marker = pieces_[i].marker;
        auto *barBack = pieces_[i].barBack, *barFill = pieces_[i].barFill;
        // A slot a script tore down draws nothing; the others go on.
        if (!root || !shadow || !body || !marker || !barBack || !barFill) continue;
        if (i >= order_.size()) {
            if (root->activeSelf()) root->SetActive(false);
            continue;
        }
        const Fighter& fighter = *order_[i];
        if (!root->activeSelf()) root->SetActive(true);
        const engine::Vector2 floor = fighter.FloorPosition();
        const engine::Vector2 at = CanvasPoint(floor);
        // Size falls with depth: full at the front edge, 0.91 at depth 2. The offsets and sizes
        // below are multiplied by it so that the pieces keep their proportions.
        const float scale = 1.0f - floor.y * 0.045f;
        auto place = [&](engine::RectTransform* rect, float x, float y, float w, float h) {
            rect->anchoredPosition = {x, y};
            rect->sizeDelta = {w, h};
        };
        // Moves the whole slot to the floor point; the pieces below are placed relative to it.
        slot.rootRect->anchoredPosition = at;
        const float w = art::kFighterWidth * kFighterScale * scale, h = art::kFighterHeight * kFighterScale * scale;
        place(slot.shadowRect, 0, 2 * scale, 100 * scale, 24 * scale);
        // The picture is centred, so half its height lifts it onto the floor point. The 6 scaled
        // units taken off set its lower edge inside the shadow, which spans -10 to 14.
        place(slot.bodyRect, 0, h / 2 - 6 * scale, w, h);
        if (const auto& sprite = SpriteFor(i, fighter, walkFrame); body->sprite != sprite) body->sprite = sprite;
        // A short white-hot flash when struck; knocked-out enemies blink before they vanish.
        const bool flash = fighter.SinceHit() < 0.12f;
        // Written afresh each frame, which also resets the alpha, so a slot that showed a blinking
        // enemy does not pass its dimmed alpha to the next fighter. The blink below must therefore
        // come after this line.
        body->color = flash ? engine::Color{1, 0.55f, 0.5f, 1} : engine::Color{1, 1, 1, 1};
        if (fighter.state() == Fighter::State::Down && fighter.team == Team::Enemy)
            body->color.a = std::fmod(engine::Time::time(), 0.2f) < 0.1f ? 1.0f : 0.35f;
        const bool enemy = fighter.team == Team::Enemy;
        const bool showBar = enemy && fighter.IsAlive();
        // Set on each pass because the slot may have held a fighter of the other team the frame
        // before.
        barBack->gameObject()->SetActive(showBar);
        barFill->gameObject()->SetActive(showBar);
        if (showBar) {
            place(slot.barBackRect, 0, h + 8 * scale, 76 * scale, 10 * scale);
            // Smaller than the back by 4 units each way, which leaves a border of 2 around the
            // fill, before scaling.
            place(slot.barFillRect, 0, h + 8 * scale, 72 * scale, 6 * scale);
            // A fighter without a health component shows a full bar.
            barFill->fillAmount = fighter.health() ? fighter.health()->Fraction() : 1.0f;
        }
        marker->gameObject()->SetActive(!enemy);
        if (!enemy) place(slot.markerRect, 0, h + 14 * scale, 30 * scale, 20 * scale);
    }
}

}  // namespace combat
