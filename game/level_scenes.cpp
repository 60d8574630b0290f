#include "game/level_scenes.hpp"

#include <algorithm>
#include <string>

#include "engine/assets/resources.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/media/tween.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"
#include "game/back_key.hpp"
#include "game/key_hint.hpp"
#include "game/device_controls.hpp"
#include "game/front_end_art.hpp"
#include "game/front_end_data.hpp"
#include "game/game_over_scrn.hpp"
#include "game/level_complete_handler.hpp"
#include "game/level_data.hpp"
#include "game/level_selection.hpp"
#include "game/load_game_script.hpp"
#include "game/pause_panel.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/touch_controls.hpp"
#include "game/ui_style.hpp"
#include "platform/combat/art.hpp"
#include "platform/combat/combat_settings.hpp"
#include "platform/combat/health.hpp"
#include "platform/combat/level.hpp"
#include "platform/combat/stage_view.hpp"
#include "platform/combat/ui_manager.hpp"
#include "sdk/ads/ads_core.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;

namespace {

// LevelName picks from this list by level, so the order decides which levels carry which name. If
// kThemeCount grows, the new slots are null until they are named here, and LevelName would build a
// string from them.
const char* const kArenaNames[combat::StageView::kThemeCount] = {"DUSK STREET", "NIGHT MARKET", "OLD DOJO", "THE DOCKS",
                                                                 "ROOFTOP"};
const char* const kRounds[] = {"I", "II", "III", "IV", "V"};

// Each arena comes back every fifth level; its round tells the levels apart.
std::string LevelName(int level) {
    // Levels are turned into a zero-based index first: level 7 gives 6, whose remainder by five is
    // 1 and quotient 1, so "NIGHT MARKET II". A level of 0 is treated as level 1.
    const int index = std::clamp(level, 1, kLevelCount) - 1;
    return std::string(kArenaNames[index % combat::StageView::kThemeCount]) + " " +
           kRounds[index / combat::StageView::kThemeCount];
}
// Indexed by page number, so it needs at least as many colours as there are pages;
// LoadLevelFlowData delivers six.
const Color kPageColours[] = {Style::kOrange, Style::kBlue,  Style::kPurple,
                              Style::kGreen,  Style::kSlate, Style::kSlate};

// ---- pictures --------------------------------------------------------------------------

std::string ProgressSpriteName(int unlocked) { return "level_progress_" + std::to_string(unlocked); }

void RegisterLevelArt() {
    using combat::art::PixelCanvas;
    // Both screen builders call this function, and the dot's presence tells that the pictures are
    // already painted. New pictures belong below this line.
    if (engine::Resources::LoadTexture("level_dot")) return;
    combat::art::RegisterPainted("level_dot", 128, 128, [](PixelCanvas& c) { c.Ellipse(64, 64, 63, 63, 0xFFFFFFFF); });
    // One progress ribbon per unlocked count: a lit segment for every open level.
    for (int unlocked = 1; unlocked <= kLevelCount; ++unlocked)
        combat::art::RegisterPainted(ProgressSpriteName(unlocked), 25 * 12 + 2, 16, [unlocked](PixelCanvas& bar) {
            bar.RoundRect(0, 0, bar.width() - 1, 15, 4, 0x0D1020FF);
            for (int level = 0; level < kLevelCount; ++level) {
                // Segments are 10 pixels wide and start 12 apart, which leaves a gap of 2. The
                // last of 25 starts at 290 and ends at 299, inside the 302-pixel ribbon, so the
                // width above has to change along with the level count.
                const int x = 2 + level * 12;
                bar.RoundRect(x, 3, x + 9, 12, 2, level < unlocked ? 0xFFD23FFF : 0x3A4166FF);
            }
        });
    combat::art::FighterLook gang;
    gang.body = 0x3B3F47FF;
    gang.trousers = 0x5A1416FF;
    gang.skin = 0x8C919BFF;
    gang.hair = 0x1E1E24FF;
    gang.headband = false;
    gang.horns = true;
    // The loading screen asks for this picture as "level_enemy_portrait".
    combat::art::RegisterPortrait("level_enemy", gang);
}

// The order is that of the catalogue, and callers use the hero index as position. They compare it
// with the size first, as the catalogue's length is not tied to kHeroCount here.
std::vector<std::string> HeroNames() {
    std::vector<std::string> names;
    for (const auto& hero : LoadHeroCatalogue()) names.push_back(hero.name);
    return names;
}

// ---- level selection -------------------------------------------------------------------

void BuildLevelSelection() {
    RegisterFrontEndArt();
    RegisterLevelArt();
    const LevelFlowData data = LoadLevelFlowData();

    // The controller is made first, so its page setup runs before the newest button pulses.
    auto* selection = GameObject::Create("LevelSelection")->AddComponent<levelSelection>();
    selection->Levels.assign(kLevelCount, nullptr);
    selection->LevelButtons.assign(kLevelCount, nullptr);

    GameObject* canvas = ui::MakeCanvas("LevelSelectionCanvas");
    Style::MakeBackdrop(canvas);
    Style::MakeTitle(canvas, "Title", ui::kTop, {0, -72}, {900, 100}, "SELECT LEVEL", 72, Style::kOrange);
    Style::MakeButton(
        canvas, "BtnBack", ui::kTopLeft, {120, -64}, {190, 76}, "BACK", Style::kSlate,
        [selection] { selection->MainMenu(); }, 32);
    // Nothing on this screen changes the balance, so it is read once, as the screen is built.
    Style::MakeCoinCounter(canvas)->text = std::to_string(Progress::Coins());

    // The keyboard starts on the newest level; from 25 on the first page stays up, so on level 1.
    const int newest = Progress::UnlockedLevels();
    const int focusLevel = newest >= kLevelCount ? 1 : std::max(1, newest);
    GameObject* firstSelected = nullptr;
    constexpr float kCell = 200, kRowGap = 196;
    for (std::size_t p = 0; p < data.pages.size(); ++p) {
        GameObject* page = ui::MakeStretched(canvas, "LevelPart" + std::to_string(p));
        selection->LevelPart.push_back(page);
        page->SetActive(p == 0);
        const auto& levels = data.pages[p];
        if (levels.empty()) {
            Style::MakeTitle(page, "ComingSoon", ui::kCenter, {0, 0}, {900, 80}, "MORE ARENAS COMING SOON", 48,
                             Style::kMuted);
            continue;
        }
        const int columns = 4;
        const int rows = (static_cast<int>(levels.size()) + columns - 1) / columns;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const int level = levels[i];
            const int row = static_cast<int>(i) / columns, column = static_cast<int>(i) % columns;
            const int inRow = std::min(columns, static_cast<int>(levels.size()) - row * columns);
            const Vector2 at{(static_cast<float>(column) - (static_cast<float>(inRow) - 1) / 2) * kCell,
                             10 + ((static_cast<float>(rows) - 1) / 2 - static_cast<float>(row)) * kRowGap};
            const std::string number = std::to_string(level);
            auto* button = Style::MakeButton(
                page, "Level" + number, ui::kCenter, at, {168, 160}, number, kPageColours[p],
                [selection, level] { selection->LoadScene(level); }, 72);
            auto* tween = button->gameObject()->AddComponent<engine::TweenAnimation>();
            tween->id = Scenes::Level(level);
            tween->toScale = {1.1f, 1.1f, 1};
            tween->duration = 0.45f;
            // The lock lies over the button as a sibling, so it also takes the button's clicks.
            auto* lock = ui::MakeImage(page, "Lock" + number, ui::kCenter, at, {168, 160}, {0.03f, 0.04f, 0.09f, 0.8f});
            ui::MakeImage(lock->gameObject(), "Padlock", ui::kCenter, {0, 12}, {68, 68}, Style::kWhite, "ui_lock")
                ->raycastTarget = false;
            // The name lies over the lock, so a closed level still says what it is.
            auto* name = ui::MakeLabel(page, "Arena" + number, ui::kCenter, {at.x, at.y - 58}, {164, 24},
                                       LevelName(level), 15, {1, 1, 1, 0.9f});
            name->fontStyle = engine::FontStyle::Bold;
            name->raycastTarget = false;
            selection->Levels[static_cast<std::size_t>(level - 1)] = lock;
            selection->LevelButtons[static_cast<std::size_t>(level - 1)] = button;
            // The lock is what shows a level is closed; the button under it keeps its look.
            button->colors.disabled = button->colors.normal;
            if (level == focusLevel) firstSelected = button->gameObject();
        }
    }

    auto arrow = [&](const char* name, Vector2 anchor, Vector2 at, const char* sprite, std::function<void()> action) {
        auto* button = ui::MakeButton(canvas, name, anchor, at, {112, 112}, "", Style::kBlue, action);
        button->gameObject()->GetComponent<engine::Image>()->sprite = engine::Resources::LoadSprite("level_dot");
        ui::MakeImage(button->gameObject(), "Arrow", ui::kCenter, {0, 0}, {72, 72}, Style::kWhite, sprite)
            ->raycastTarget = false;
        return button->gameObject();
    };
    selection->BtnPrev =
        arrow("BtnPrev", ui::kLeft, {84, -10}, "ui_arrow_left", [selection] { selection->CallPrevPart(); });
    selection->BtnNext =
        arrow("BtnNext", ui::kRight, {-84, -10}, "ui_arrow_right", [selection] { selection->CallNextPart(); });
    selection->BtnPrev->SetActive(false);

    // Page dots and the progress ribbon along the bottom.
    GameObject* dotsRow = ui::MakeRect(canvas, "PageDots", ui::kBottom, {0, 128}, {200, 24});
    auto* dots = dotsRow->AddComponent<PageDots>();
    for (int i = 0; i < 4; ++i)
        dots->dots.push_back(ui::MakeImage(dotsRow, "Dot" + std::to_string(i), ui::kCenter,
                                           {(static_cast<float>(i) - 1.5f) * 36, 0}, {18, 18}, Style::kWhite,
                                           "level_dot"));
    GameObject* ribbon = Style::MakePanel(canvas, "Progress", ui::kBottom, {0, 60}, {760, 64},
                                          {0.07f, 0.08f, 0.16f, 0.92f}, Style::kGold, 3);
    ui::MakeLabel(ribbon, "Caption", ui::kLeft, {96, 0}, {170, 40}, "PROGRESS", 26, Style::kGold)->fontStyle =
        engine::FontStyle::Bold;
    auto* bar = ui::MakeImage(ribbon, "Bar", ui::kRight, {-262, 0}, {484, 26}, Style::kWhite, ProgressSpriteName(1));
    auto* change = bar->gameObject()->AddComponent<ChangeSprite>();
    for (int unlocked = 1; unlocked <= kLevelCount; ++unlocked)
        change->mySprite.push_back(engine::Resources::LoadSprite(ProgressSpriteName(unlocked)));

    GameObject::Create("TweenScaleEffect")->AddComponent<TweenScaleEffect>();
    canvas->AddComponent<BackKey>()->action = [selection] { selection->MainMenu(); };
    ui::MakeEventSystem(firstSelected);
}

// ---- loading screen --------------------------------------------------------------------

void BuildLoading() {
    RegisterFrontEndArt();
    RegisterLevelArt();
    const LevelFlowData data = LoadLevelFlowData();
    const int level = std::clamp(Progress::CurrentLevel(), 1, kLevelCount);
    const int hero = Progress::SelectedHero();
    const auto names = HeroNames();

    GameObject* canvas = ui::MakeCanvas("LoadingCanvas");
    Style::MakeBackdrop(canvas);
    Style::MakeTitle(canvas, "Title", ui::kTop, {0, -80}, {900, 110}, "LEVEL " + std::to_string(level), 88,
                     Style::kOrange);
    ui::MakeLabel(canvas, "Arena", ui::kTop, {0, -158}, {900, 40}, LevelName(level), 32, Style::kMuted)->fontStyle =
        engine::FontStyle::Bold;

    GameObject* heroCard =
        Style::MakePanel(canvas, "HeroCard", ui::kCenter, {-330, 14}, {320, 330}, Style::kPanel, Style::kBlue, 5);
    if (hero >= 0 && hero < kHeroCount)
        ui::MakeImage(heroCard, "Hero", ui::kCenter, {0, 24}, {250, 250}, Style::kWhite,
                      "hero_showcase_" + std::to_string(hero));
    ui::MakeLabel(
        heroCard, "HeroName", ui::kBottom, {0, 34}, {300, 40},
        hero >= 0 && static_cast<std::size_t>(hero) < names.size() ? names[static_cast<std::size_t>(hero)] : "", 28,
        Style::kText)
        ->fontStyle = engine::FontStyle::Bold;
    Style::MakeTitle(canvas, "Versus", ui::kCenter, {0, 24}, {200, 120}, "VS", 96, Style::kGold);
    GameObject* enemyCard =
        Style::MakePanel(canvas, "EnemyCard", ui::kCenter, {330, 14}, {320, 330}, Style::kPanel, Style::kRed, 5);
    ui::MakeImage(enemyCard, "Enemy", ui::kCenter, {0, 24}, {220, 220}, Style::kWhite, "level_enemy_portrait");
    const auto waves = combat::CombatSettings::Get().WavesForLevel(level).size();
    ui::MakeLabel(enemyCard, "Waves", ui::kBottom, {0, 34}, {300, 40}, std::to_string(waves) + " WAVES", 28,
                  Style::kText)
        ->fontStyle = engine::FontStyle::Bold;

    auto* script = GameObject::Create("LoadGameScript")->AddComponent<LoadGameScript>();
    script->loadingText =
        ui::MakeLabel(canvas, "LoadingText", ui::kBottom, {0, 150}, {600, 44}, "Loading 0 %", 34, Style::kText);
    script->loadingText->fontStyle = engine::FontStyle::Bold;
    // The renderer draws an image with a "_Progress" material as a bar over a darker track.
    ui::MakeImage(canvas, "ProgressFrame", ui::kBottom, {0, 104}, {832, 46}, Style::kGold);
    ui::MakeImage(canvas, "ProgressTrack", ui::kBottom, {0, 104}, {824, 38}, {0.04f, 0.05f, 0.1f, 1});
    auto* bar = ui::MakeImage(canvas, "ProgressBar", ui::kBottom, {0, 104}, {816, 30}, Style::kOrange);
    script->ProgressBar = std::make_shared<engine::Material>("UI/ProgressBar");
    bar->material = script->ProgressBar;
    if (!data.tips.empty())
        ui::MakeLabel(canvas, "Tip", ui::kBottom, {0, 44}, {1100, 36},
                      "TIP: " + data.tips[static_cast<std::size_t>(level - 1) % data.tips.size()], 24, Style::kMuted);
}

// ---- level -----------------------------------------------------------------------------

void BuildPausePanel(int level) {
    GameObject* canvas = ui::MakeCanvas("PauseCanvas", {1280, 720}, 0.5f, 20);
    auto* pause = canvas->AddComponent<PausePanel>();
    pause->gameStorePage = LoadStoreLinks().gameStorePage;

    ui::MakeLabel(canvas, "LevelLabel", ui::kTopRight, {-240, -60}, {220, 44}, "LEVEL " + std::to_string(level), 30,
                  Style::kText, engine::TextAnchor::MiddleRight)
        ->fontStyle = engine::FontStyle::Bold;
    pause->PauseButton = Style::MakeButton(
                             canvas, "BtnPause", ui::kTopRight, {-70, -62}, {92, 88}, "II", Style::kSlate,
                             [pause] { pause->PausePanelObjectSetActiveTrue(); }, 40)
                             ->gameObject();

    auto* back = canvas->AddComponent<BackKey>();
    back->action = [pause] { pause->PauseIfRunning(); };
    back->controllerB = false;

    GameObject* panel = ui::MakeStretched(canvas, "PausePanelObject");
    panel->AddComponent<engine::Image>()->color = Style::kDim;  // keeps clicks off the fight behind
    auto* pauseModal = panel->AddComponent<engine::ModalPanel>();
    pauseModal->onBack = [pause] { pause->PausePanelObjectSetActiveFalse(); };
    pauseModal->passesGameInput = true;  // Start resumes
    pause->PausePanelObject = panel;
    GameObject* dialog = Style::MakePanel(panel, "Dialog", ui::kCenter, {0, 0}, {540, 560});
    Style::MakeTitle(dialog, "Title", ui::kTop, {0, -66}, {500, 90}, "PAUSED", 70, Style::kGold);
    struct Entry {
        const char* name;
        const char* caption;
        Color colour;
        void (PausePanel::*action)();
    };
    const Entry entries[] = {{"BtnResume", "RESUME", Style::kGreen, &PausePanel::PausePanelObjectSetActiveFalse},
                             {"BtnRestart", "RESTART", Style::kOrange, &PausePanel::BtnRestart},
                             {"BtnHome", "HOME", Style::kBlue, &PausePanel::BtnHome},
                             {"BtnMoreGames", "MORE GAMES", Style::kPurple, &PausePanel::BtnMoreGames}};
    for (int i = 0; i < 4; ++i) {
        const auto& entry = entries[i];
        Style::MakeButton(
            dialog, entry.name, ui::kCenter, {0, 80.0f - 100.0f * static_cast<float>(i)}, {360, 84}, entry.caption,
            entry.colour, [pause, action = entry.action] { (pause->*action)(); }, 34);
    }
}

// Builds the fight first and then lays the pause canvas over it. The art comes before both, since
// the menus and the panel load pictures by name.
void BuildLevel(int level) {
    RegisterFrontEndArt();
    combat::LevelSetup setup;
    setup.levelNumber = level;
    // Names alone are passed on; the templates behind them are registered in RegisterLevelScenes,
    // which has to run before a level is built.
    setup.heroTemplates = HeroTemplateNames();
    combat::BuildCombatLevel(setup);
    BuildPausePanel(level);
}

// ---- the game's content on the template's menus ----------------------------------------

void ExtendHud(GameObject& menu) {
    if (auto* bar = menu.GetComponent<combat::HealthBar>()) bar->PlayerNames = HeroNames();
    if (ControlsOfDevice() == DeviceControls::Keyboard) {
        auto* hint = ui::MakeLabel(&menu, "KeyHint", ui::kBottom, {0, 24}, {1200, 30}, KeyHint::kKeys, 20,
                                   {1, 1, 1, 0.7f});
        hint->raycastTarget = false;
        hint->gameObject()->AddComponent<KeyHint>();
    }
}

void ExtendTouchControls(GameObject& menu) { menu.AddComponent<TouchControlsShown>(); }

void ExtendGameOver(GameObject& menu) {
    auto* screen = menu.AddComponent<GameOverScrn>();
    GameObject* panel =
        Style::MakePanel(&menu, "Panel", ui::kCenter, {0, 40}, {640, 430}, Style::kPanel, Style::kRed, 5);
    Style::MakeTitle(panel, "Title", ui::kTop, {0, -76}, {600, 100}, "GAME OVER", 84, Style::kRed);
    ui::MakeLabel(panel, "Subtitle", ui::kTop, {0, -146}, {600, 40}, "YOU WERE KNOCKED OUT", 28, Style::kMuted);
    screen->text = ui::MakeLabel(panel, "Prompt", ui::kCenter, {0, -6}, {600, 44}, "PUNCH OR KICK TO FIGHT AGAIN", 30,
                                 Style::kText);
    screen->text->fontStyle = engine::FontStyle::Bold;
    screen->ColorTransition.keys = {{0.0f, Style::kWhite}, {0.5f, Style::kGold}, {1.0f, Style::kOrange}};
    auto* retry = Style::MakeButton(
        panel, "BtnRestart", ui::kBottom, {-145, 78}, {250, 88}, "RETRY", Style::kOrange,
        [screen] { screen->BtnRestart(); }, 36);
    retry->gameObject()->AddComponent<combat::ButtonFlicker>()->target = retry->targetGraphic;
    Style::MakeButton(
        panel, "BtnHome", ui::kBottom, {145, 78}, {250, 88}, "HOME", Style::kBlue, [screen] { screen->Home(); }, 36);
    auto* modal = menu.AddComponent<engine::ModalPanel>();
    modal->onBack = [screen] { screen->Home(); };
    modal->passesGameInput = true;  // a punch or a kick fights again
}

void ExtendLevelComplete(GameObject& menu) {
    RegisterFrontEndArt();
    auto* handler = menu.AddComponent<LevelCompleteHandler>();
    handler->RewardVal = LoadLevelFlowData().RewardVal;
    const auto names = HeroNames();

    GameObject* panel = Style::MakePanel(&menu, "Panel", ui::kCenter, {0, -14}, {940, 560});
    Style::MakeTitle(panel, "Title", ui::kTop, {0, -66}, {900, 100}, "LEVEL COMPLETE!", 76, Style::kGold);
    for (int i = 0; i < 3; ++i)
        ui::MakeImage(panel, "Star" + std::to_string(i), ui::kTop,
                      {(static_cast<float>(i) - 1) * 84, -150 + (i == 1 ? 12.0f : 0.0f)}, {80, 80}, Style::kWhite,
                      "ui_star_on")
            ->raycastTarget = false;

    // The hero in the left column; rewards and buttons in the right one.
    for (int hero = 0; hero < kHeroCount; ++hero) {
        GameObject* character =
            ui::MakeRect(panel, "Character" + std::to_string(hero), ui::kLeft, {220, -40}, {300, 330});
        ui::MakeImage(character, "Picture", ui::kTop, {0, -125}, {250, 250}, Style::kWhite,
                      "hero_showcase_" + std::to_string(hero))
            ->raycastTarget = false;
        ui::MakeLabel(character, "Name", ui::kBottom, {0, 28}, {300, 40},
                      static_cast<std::size_t>(hero) < names.size() ? names[static_cast<std::size_t>(hero)] : "", 28,
                      Style::kText)
            ->fontStyle = engine::FontStyle::Bold;
        character->SetActive(false);
        handler->Characters.push_back(character);
    }

    auto row = [&](const char* name, const char* caption, float y, Color colour) {
        GameObject* group =
            Style::MakePanel(panel, name, ui::kRight, {-240, y}, {420, 86}, {0.07f, 0.08f, 0.16f, 0.95f}, colour, 3);
        ui::MakeLabel(group, "Caption", ui::kLeft, {80, 0}, {140, 40}, caption, 26, Style::kMuted,
                      engine::TextAnchor::MiddleLeft);
        ui::MakeImage(group, "Coin", ui::kRight, {-210, 0}, {52, 52}, Style::kWhite, "ui_coin")->raycastTarget = false;
        auto* value = ui::MakeLabel(group, "Value", ui::kRight, {-96, 0}, {170, 60}, "0", 44, Style::kGold,
                                    engine::TextAnchor::MiddleLeft);
        value->fontStyle = engine::FontStyle::Bold;
        return value;
    };
    handler->Rewards = row("RewardRow", "REWARD", 56, Style::kGold);
    handler->TotalCoins = row("TotalRow", "TOTAL", -46, Style::kBlue);

    Style::MakeButton(
        panel, "BTN_HOME", ui::kBottomRight, {-345, 70}, {210, 84}, "CONTINUE", Style::kGreen,
        [handler] { handler->OnClick("BTN_HOME"); }, 32);
    Style::MakeButton(
        panel, "BTN_MOREGAMES", ui::kBottomRight, {-135, 70}, {190, 84}, "MORE GAMES", Style::kPurple,
        [handler] { handler->OnClick("BTN_MOREGAMES"); }, 22);
    auto* modal = menu.AddComponent<engine::ModalPanel>();
    modal->onBack = [handler] { handler->OnClick("BTN_HOME"); };
    modal->passesGameInput = true;
}

}  // namespace

void RegisterLevelScenes() {
    combat::RegisterCombatContent();
    // Registered once up front, so the names that BuildLevel passes to the spawn point have
    // templates behind them.
    RegisterHeroFighters();
    // Earlier extensions are dropped before new ones are added, so a repeated registration does
    // not put the same widgets on a menu twice.
    combat::UIManager::ClearMenuExtensions();
    // The combat layer gets a callback and so needs no knowledge of the ads module.
    combat::UIManager::SetInterstitialRequest([] { Tarvo::Core::Modules::Ads_Core::ShowInterstitial(); });
    // The names must be those the UI manager uses for its menus. The function receives the menu
    // object and adds components and widgets to it.
    combat::UIManager::ExtendMenu("HUD", ExtendHud);
    combat::UIManager::ExtendMenu("TouchScreenControls", ExtendTouchControls);
    combat::UIManager::ExtendMenu("GameOver", ExtendGameOver);
    combat::UIManager::ExtendMenu("LevelComplete", ExtendLevelComplete);

    engine::SceneManager::RegisterScene(std::string(Scenes::LevelSelection), BuildLevelSelection);
    engine::SceneManager::RegisterScene(std::string(Scenes::Loading), BuildLoading);
    // One builder serves the whole range of level scenes. The number is captured by value, so each
    // scene keeps its own; a reference would point to a loop variable that no longer exists when
    // the scene loads.
    for (int level = 1; level <= kLevelCount; ++level)
        engine::SceneManager::RegisterScene(Scenes::Level(level), [level] { BuildLevel(level); });
}
