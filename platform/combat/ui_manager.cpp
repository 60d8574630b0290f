/*
 * Builds the fight's interface in code and keeps its controls and labels current while a fight
 * runs. BuildInterface is the template behind the resource "UI": it puts the canvas, the manager
 * and four menus under one root, then runs the builders queued by ExtendMenu. Those builders and
 * the interstitial request live in application state instead of the manager, so they can be set
 * before an interface exists and outlast each one. Menu names tie the parts together: the name
 * given to MakeMenu is the key for showing, closing and extending. Touch controls feed
 * InputManager, and the wave counter polls EnemyWaveSystem.
 */
#include "platform/combat/ui_manager.hpp"

#include <map>
#include <vector>

#include "engine/assets/resources.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/combat/art.hpp"
#include "platform/combat/enemy_wave_system.hpp"
#include "platform/combat/health.hpp"

namespace combat {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;

struct MenuExtensions {
    std::function<void()> interstitialRequest;
    std::vector<std::pair<std::string, std::function<void(GameObject&)>>> builders;
};

// The reference is only a cache: Instance() fills it again by a search whenever it tests empty, so
// it need not be cleared when a level goes away.
struct UIManagerState {
    MenuExtensions extensions;
    engine::Ref<UIManager> instance;
};

MenuExtensions& Extensions() { return engine::AppState<UIManagerState>().extensions; }
engine::Ref<UIManager>& Published() { return engine::AppState<UIManagerState>().instance; }

constexpr Color kPanel{0.05f, 0.06f, 0.1f, 0.75f};

// Finding "combat_circle" stands for the whole set, because one call registers all of them.
// Anything else that supplied a texture of that name would keep the others from being painted.
void RegisterControlTextures() {
    using art::PixelCanvas;
    if (engine::Resources::LoadTexture("combat_circle")) return;
    art::RegisterPainted("combat_circle", 96, 96, [](PixelCanvas& c) { c.Ellipse(48, 48, 47, 47, 0xFFFFFFFF); });
    // Both ellipses share a centre and their radii differ by 47 - 41 = 6 pixels, which is the
    // width of the solid rim around the fainter middle.
    art::RegisterPainted("combat_ring", 96, 96, [](PixelCanvas& c) {
        c.Ellipse(48, 48, 47, 47, 0xFFFFFFFF);
        c.Ellipse(48, 48, 41, 41, 0xFFFFFF60);
    });
    // Arrows point right; the left one is a turned copy.
    auto right = [](PixelCanvas& c) { c.Triangle(18, 12, 18, 52, 50, 32, 0xFFFFFFFF); };
    art::RegisterPainted("combat_arrow_right", 64, 64, right);
    // The painter holds its own copy of `right`, so it stays valid even if it runs after this
    // function has returned.
    art::RegisterPainted("combat_arrow_left", 64, 64, [right](PixelCanvas& c) {
        right(c);
        c = c.Mirrored();
    });
    art::RegisterPainted("combat_arrow_up", 64, 64,
                         [](PixelCanvas& c) { c.Triangle(12, 46, 52, 46, 32, 14, 0xFFFFFFFF); });
    art::RegisterPainted("combat_arrow_down", 64, 64,
                         [](PixelCanvas& c) { c.Triangle(12, 18, 52, 18, 32, 50, 0xFFFFFFFF); });
    // A plain silhouette for a HUD that got no portrait.
    art::RegisterPainted("combat_silhouette", 64, 64, [](PixelCanvas& c) {
        c.Ellipse(32, 26, 13, 14, 0x9AA3B5FF);
        c.RoundRect(12, 44, 52, 70, 8, 0x9AA3B5FF);
    });
}

// A menu made hidden is still built in full; only its active flag differs, so ShowMenu has nothing
// left to create.
GameObject* MakeMenu(GameObject& root, const std::string& name, bool shown) {
    GameObject* menu = ui::MakeStretched(&root, name);
    menu->SetActive(shown);
    return menu;
}

void BuildHud(GameObject& menu) {
    // Portrait in a framed box at the top left, name and health bar beside it.
    auto* frame = ui::MakeImage(&menu, "PortraitFrame", ui::kTopLeft, {82, -82}, {124, 124}, {0.98f, 0.78f, 0.2f, 1});
    frame->cornerRadius = 14;
    auto* back = ui::MakeImage(&menu, "PortraitBack", ui::kTopLeft, {82, -82}, {114, 114}, {0.1f, 0.12f, 0.2f, 1});
    back->cornerRadius = 10;
    auto* portrait =
        ui::MakeImage(&menu, "Portrait", ui::kTopLeft, {82, -82}, {106, 106}, {1, 1, 1, 1}, "combat_silhouette");
    portrait->gameObject()->AddComponent<HUDPortrait>()->image = portrait;

    ui::MakeImage(&menu, "NamePlate", ui::kTopLeft, {312, -52}, {320, 44}, kPanel);
    auto* name = ui::MakeLabel(&menu, "PlayerName", ui::kTopLeft, {318, -52}, {300, 44}, "PLAYER", 28, {1, 1, 1, 1},
                               engine::TextAnchor::MiddleLeft);
    name->fontStyle = engine::FontStyle::Bold;
    ui::MakeImage(&menu, "HealthBack", ui::kTopLeft, {312, -100}, {320, 30}, {0.25f, 0.05f, 0.05f, 0.9f});
    // The fill is 8 units smaller than its back in both directions, a margin of 4 all round. The
    // Filled type draws a fraction of the image, so the bar can shrink while its rectangle stays
    // put.
    auto* fill = ui::MakeImage(&menu, "HealthFill", ui::kTopLeft, {312, -100}, {312, 22}, {0.3f, 0.88f, 0.35f, 1});
    fill->type = engine::Image::Type::Filled;
    auto* bar = menu.AddComponent<HealthBar>();
    bar->fill = fill;
    bar->nameLabel = name;

    ui::MakeImage(&menu, "WavePlate", ui::kTop, {0, -48}, {260, 70}, kPanel);
    auto* wave = ui::MakeLabel(&menu, "Wave", ui::kTop, {0, -38}, {260, 40}, "GET READY", 30, {1, 0.85f, 0.25f, 1});
    wave->fontStyle = engine::FontStyle::Bold;
    auto* enemies = ui::MakeLabel(&menu, "Enemies", ui::kTop, {0, -68}, {260, 24}, "", 20, {0.9f, 0.9f, 0.95f, 1});
    // The texts given above equal what WaveIndicator writes for a negative wave number, so the HUD
    // reads the same before and after its first update.
    auto* indicator = menu.AddComponent<WaveIndicator>();
    indicator->waveLabel = wave;
    indicator->enemiesLabel = enemies;
}

void BuildTouchControls(GameObject& menu) {
    struct Pad {
        const char* name;
        INPUTACTION action;
        Vector2 position;
        const char* arrow;
    };
    // Each pad lies 80 units from the base's centre at (160, 150), for example BtnUp at 150 + 80 =
    // 230. With half a pad of 42 it reaches 122 units out, just inside the base's radius of 125.
    const Pad pads[] = {{"BtnLeft", INPUTACTION::LEFT, {80, 150}, "combat_arrow_left"},
                        {"BtnRight", INPUTACTION::RIGHT, {240, 150}, "combat_arrow_right"},
                        {"BtnUp", INPUTACTION::UP, {160, 230}, "combat_arrow_up"},
                        {"BtnDown", INPUTACTION::DOWN, {160, 70}, "combat_arrow_down"}};
    ui::MakeImage(&menu, "PadBase", ui::kBottomLeft, {160, 150}, {250, 250}, {1, 1, 1, 0.12f}, "combat_circle");
    for (const auto& pad : pads) {
        // There is no click action here: a direction counts for as long as it is held, which
        // TouchDirectionButton reads from the button every frame. Punch and kick below act once
        // per click instead.
        auto* button =
            ui::MakeButton(&menu, pad.name, ui::kBottomLeft, pad.position, {84, 84}, "", {1, 1, 1, 0.35f}, nullptr);
        if (auto* image = button->gameObject()->GetComponent<engine::Image>())
            image->sprite = engine::Resources::LoadSprite("combat_circle");
        // The arrow lies on top of the button, so it must not take the pointer itself, or presses
        // on it would miss the button.
        ui::MakeImage(button->gameObject(), "Arrow", ui::kCenter, {0, 0}, {44, 44}, {1, 1, 1, 0.9f}, pad.arrow)
            ->raycastTarget = false;
        button->gameObject()->AddComponent<TouchDirectionButton>()->direction = pad.action;
    }
    auto strike = [&](const char* name, const char* caption, Vector2 position, float size, Color color,
                      INPUTACTION action) {
        // The click handler outlives this function and therefore captures the action by value.
        auto* button = ui::MakeButton(
            &menu, name, ui::kBottomRight, position, {size, size}, caption, color,
            [action] { InputManager::RaiseAction(action); }, 26);
        if (auto* image = button->gameObject()->GetComponent<engine::Image>())
            image->sprite = engine::Resources::LoadSprite("combat_circle");
        if (auto* label = button->gameObject()->GetComponentInChildren<engine::Text>())
            label->fontStyle = engine::FontStyle::Bold;
    };
    strike("BtnPunch", "PUNCH", {-250, 110}, 140, {0.93f, 0.3f, 0.2f, 0.85f}, INPUTACTION::PUNCH);
    strike("BtnKick", "KICK", {-100, 220}, 130, {0.2f, 0.5f, 0.95f, 0.85f}, INPUTACTION::KICK);
}

// The textures come first because the menus look them up by name. UIManager must sit on the root,
// since Menu() searches beneath its own object, and the extensions run last so that they find the
// template's own content.
void BuildInterface(GameObject& root) {
    RegisterControlTextures();
    root.AddComponent<engine::Canvas>()->sortingOrder = 10;
    auto* scaler = root.AddComponent<engine::CanvasScaler>();
    // All positions and sizes in the menus are units of a 1280 by 720 screen; the 0.5 weighs width
    // and height equally when scaling to another shape.
    scaler->referenceResolution = {1280, 720};
    scaler->matchWidthOrHeight = 0.5f;
    root.AddComponent<engine::GraphicRaycaster>();
    root.AddComponent<UIManager>();

    BuildHud(*MakeMenu(root, "HUD", true));
    BuildTouchControls(*MakeMenu(root, "TouchScreenControls", true));
    // The result menus get a veil; the game fills them. The game-over veil lets clicks
    // through, so the touch punch and kick still reach the fight's input.
    GameObject* gameOver = MakeMenu(root, "GameOver", false);
    ui::MakeStretched(gameOver, "Veil")->AddComponent<engine::Image>()->color = {0.35f, 0.02f, 0.04f, 0.55f};
    gameOver->FindChild("Veil")->GetComponent<engine::Image>()->raycastTarget = false;
    GameObject* complete = MakeMenu(root, "LevelComplete", false);
    ui::MakeStretched(complete, "Veil")->AddComponent<engine::Image>()->color = {0.02f, 0.05f, 0.16f, 0.8f};

    // Copy: a builder may add extensions.
    const auto builders = Extensions().builders;
    // An extension added during this loop first runs at the next instantiation. An unknown menu
    // name is logged and skipped, so the remaining builders still run.
    for (const auto& [menuName, build] : builders) {
        if (GameObject* menu = root.FindChild(menuName))
            build(*menu);
        else
            engine::Debug::LogError("UIManager: no menu named " + menuName + " to extend");
    }
}

}  // namespace

// The result is null when no manager exists, and the search is then repeated at each call.
UIManager* UIManager::Instance() {
    auto& published = Published();
    if (!published) published.Reset(engine::FindObjectOfType<UIManager>());
    return published.Get();
}

void UIManager::Awake() {
    // A manager that is already published keeps its place; a later one does not displace it.
    if (!Published()) Published().Reset(this);
    engine::Inspector::Register(*this)
        .OperationString("ShowMenu", "Shows the fight menu NAME (GameOver, LevelComplete, ...)",
                         [this](const std::string& name) { ShowMenu(name); })
        .OperationString("CloseMenu", "Hides the fight menu NAME",
                         [this](const std::string& name) { CloseMenu(name); });
}

// An unknown name gives null. ShowMenu reports that as an error, while CloseMenu ignores it and
// IsMenuShown answers false.
engine::GameObject* UIManager::Menu(std::string_view name) const { return gameObject()->FindChild(name); }

void UIManager::ShowMenu(std::string_view name) {
    GameObject* menu = Menu(name);
    if (!menu) {
        engine::Debug::LogError("UIManager: no menu named " + std::string(name));
        return;
    }
    if (name == "GameOver") {
        engine::Debug::LogDebug("GameOver");
        // The request is copied before the call, so it may replace or clear itself while running.
        // It runs at every showing of "GameOver", even if the menu is already up.
        if (const auto request = Extensions().interstitialRequest) request();
    }
    menu->SetActive(true);
}

void UIManager::CloseMenu(std::string_view name) {
    if (GameObject* menu = Menu(name)) menu->SetActive(false);
}

bool UIManager::IsMenuShown(std::string_view name) const {
    const GameObject* menu = Menu(name);
    return menu && menu->activeSelf();
}

void UIManager::SetInterstitialRequest(std::function<void()> request) {
    Extensions().interstitialRequest = std::move(request);
}

// This only queues the builder: an interface that already exists is not changed.
void UIManager::ExtendMenu(std::string menuName, std::function<void(engine::GameObject&)> build) {
    Extensions().builders.emplace_back(std::move(menuName), std::move(build));
}

// The interstitial request stays installed, and menus already built keep what the builders gave
// them.
void UIManager::ClearMenuExtensions() { Extensions().builders.clear(); }

void TouchDirectionButton::Update() {
    auto* button = gameObject()->GetComponent<engine::Selectable>();
    const bool held = button && button->pressed;
    // Only changes are reported: a press held for 30 frames sends one true, and its release one
    // false. A missing Selectable counts as released.
    if (held != held_) InputManager::SetTouchHeld(direction, held);
    held_ = held;
}

void TouchDirectionButton::OnDisable() {
    // Update no longer runs once the button is disabled, so without this release the direction
    // would stay held in InputManager.
    if (held_) InputManager::SetTouchHeld(direction, false);
    held_ = false;
}

void WaveIndicator::LateUpdate() {
    auto* waves = EnemyWaveSystem::Instance();
    if (!waves || !waveLabel) return;
    // Labels change a few times per fight; rebuild their texts only then.
    const int total = static_cast<int>(waves->waves.size());
    // One number holds all that the wave label depends on: -2 for a win, -3 for a loss, otherwise
    // the wave's index from zero. Index 0 of 3 waves therefore reads "WAVE 1/3". The initial
    // shownState_ of -100 is none of the outcome codes, so the first pass does not mistake itself
    // for already drawn.
    const int state = waves->FightOver() ? (waves->Won() ? -2 : -3) : waves->CurrentWave();
    const int left = waves->EnemiesLeft();
    if (state == shownState_ && left == shownLeft_) return;
    shownState_ = state;
    shownLeft_ = left;
    if (state == -2)
        waveLabel->text = "CLEARED!";
    else if (state == -3)
        waveLabel->text = "K.O.";
    else if (state < 0)
        waveLabel->text = "GET READY";
    else
        waveLabel->text = "WAVE " + std::to_string(state + 1) + "/" + std::to_string(total);
    // Every negative state, whether before the first wave or after the fight, blanks the counter.
    if (enemiesLabel) enemiesLabel->text = state < 0 ? std::string() : "ENEMIES LEFT " + std::to_string(left);
}

// This must run before anything loads "UI"; nothing is built until the resource is instantiated.
void RegisterInterfaceTemplate() { engine::Resources::RegisterTemplate("UI", BuildInterface); }

}  // namespace combat
