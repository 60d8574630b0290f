#include "game/front_end_scenes.hpp"

#include "engine/assets/resources.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/media/sound_manager.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"
#include "game/back_key.hpp"
#include "game/boat_selection_page_handler.hpp"
#include "game/call_ads.hpp"
#include "game/front_end_art.hpp"
#include "game/front_end_data.hpp"
#include "game/hero_presentation.hpp"
#include "game/intro_handler.hpp"
#include "game/main_menu_handler.hpp"
#include "game/menu_effects.hpp"
#include "game/progress_keys.hpp"
#include "game/rate_us_script.hpp"
#include "game/settings_panel.hpp"
#include "game/sound_cues.hpp"
#include "game/ui_style.hpp"
#include "game/video_handler.hpp"

using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;

namespace {

// An empty name skips the lookup but is still logged, which is what a blank catalogue entry leads
// to. Null is returned rather than skipped, so callers that push the result into a list keep their
// indexes aligned with the heroes.
std::shared_ptr<const engine::Sprite> SpriteOrLog(const std::string& name) {
    auto sprite = name.empty() ? nullptr : engine::Resources::LoadSprite(name);
    if (!sprite) engine::Debug::LogError("Sprite not found: '" + name + "'");
    return sprite;
}

void Stretch(GameObject* object) { object->GetComponent<engine::RectTransform>()->Stretch(); }

// ---- Video and Intro -------------------------------------------------------------------

void BuildVideo() {
    // One sound manager for the whole run: it survives scene loads, and loading this scene
    // again must not make a second one.
    if (!engine::SoundManager::Instance()) {
        // The stored volumes are applied only here, when the manager is first made; a later visit
        // to this scene leaves the running manager as it is.
        GameObject* sound = GameObject::Create("SoundManager");
        sound->AddComponent<engine::SoundManager>();
        ApplyStoredVolumes();
        GameObject::DontDestroyOnLoad(sound);
    }

    GameObject* canvas = ui::MakeCanvas("VideoCanvas");
    // The zero size does not matter, since Stretch then fits the image to its parent.
    auto* black = ui::MakeImage(canvas, "Background", ui::kCenter, {0, 0}, {0, 0}, {0, 0, 0, 1});
    Stretch(black->gameObject());
    Style::MakeTitle(canvas, "Title", ui::kCenter, {0, 40}, {1000, 140}, "HEXABRAWL", 110, Style::kOrange);
    ui::MakeLabel(canvas, "Loading", ui::kCenter, {0, -70}, {600, 50}, "LOADING...", 30, Style::kMuted);

    // The handler gets no references from this builder, unlike those of the menu scenes.
    GameObject::Create("VideoHandler")->AddComponent<VideoHandler>();
}

void BuildIntro() {
    GameObject* canvas = ui::MakeCanvas("IntroCanvas");
    Style::MakeBackdrop(canvas);
    ui::MakeImage(canvas, "Emblem", ui::kCenter, {0, 90}, {200, 200}, Style::kWhite, "ui_coin");
    Style::MakeTitle(canvas, "Maker", ui::kCenter, {0, -60}, {900, 100}, "TARVO GAMES", 80, Style::kGold);
    ui::MakeLabel(canvas, "Presents", ui::kCenter, {0, -140}, {600, 50}, "PRESENTS", 32, Style::kMuted);

    GameObject::Create("IntroHandler")->AddComponent<IntroHandler>();
}

// ---- MainMenu --------------------------------------------------------------------------

void BuildRateUsPanel(const StoreLinks& links) {
    // The script sits on the canvas, not on the panel, so it stays active while the panel it
    // controls is hidden.
    GameObject* canvas = ui::MakeCanvas("RateUsCanvas", {1280, 720}, 0.5f, 10);
    auto* rateUs = canvas->AddComponent<RateUsScript>();
    rateUs->gameStorePage = links.gameStorePage;

    GameObject* panel = ui::MakeStretched(canvas, "RateUsPanel");
    auto* dim = panel->AddComponent<engine::Image>();
    dim->color = Style::kDim;  // takes the clicks meant for the menu behind
    rateUs->RateUsPanel = panel;

    GameObject* dialog = Style::MakePanel(panel, "Dialog", ui::kCenter, {0, 0}, {720, 460});
    Style::MakeTitle(dialog, "Title", ui::kTop, {0, -62}, {680, 70}, "ENJOYING HEXABRAWL?", 46, Style::kGold);
    ui::MakeLabel(dialog, "Prompt", ui::kTop, {0, -122}, {680, 40}, "Tap a star to rate the game", 28, Style::kMuted);

    // The two arrays run in parallel: index i pairs the field for star i + 1 with the method that
    // gives that rating. Reordering one without the other would light the wrong stars.
    engine::Ref<GameObject>* stars[] = {&rateUs->Star1, &rateUs->Star2, &rateUs->Star3, &rateUs->Star4, &rateUs->Star5};
    void (RateUsScript::*ratings[])() = {&RateUsScript::RateOneStar, &RateUsScript::RateTwoStars,
                                         &RateUsScript::RateThreeStars, &RateUsScript::RateFourStars,
                                         &RateUsScript::RateFiveStars};
    for (int i = 0; i < 5; ++i) {
        const std::string number = std::to_string(i + 1);
        // The five stars land at x = -240, -120, 0, 120 and 240, centred on the dialog. `rate` is
        // copied into the lambda because the `ratings` array is gone once this function returns.
        auto* button = ui::MakeButton(dialog, "RateStar" + number, ui::kCenter, {-240.0f + 120.0f * i, 10}, {104, 104},
                                      "", Style::kWhite, [rateUs, rate = ratings[i]] { (rateUs->*rate)(); });
        button->gameObject()->GetComponent<engine::Image>()->sprite = SpriteOrLog("ui_star_off");
        // The lit star lies over the unlit button as its child. It ignores raycasts so that taps
        // on it still reach the button, and it starts hidden until the script turns it on.
        auto* lit = ui::MakeImage(button->gameObject(), "Star" + number, ui::kCenter, {0, 0}, {104, 104}, Style::kWhite,
                                  "ui_star_on");
        lit->raycastTarget = false;
        lit->gameObject()->SetActive(false);
        *stars[i] = lit->gameObject();
    }
    auto* thanks =
        Style::MakeTitle(dialog, "ThanksText", ui::kCenter, {0, -92}, {600, 56}, "THANK YOU!", 40, Style::kGold);
    // MakeTitle returns the text component, but the reference kept is the parent of its object, so
    // showing or hiding it covers everything under that parent and not just the letters.
    rateUs->ThanksText = thanks->gameObject()->parent();
    rateUs->ThanksText->SetActive(false);
    auto* notNow = Style::MakeButton(
        dialog, "BackButton", ui::kBottom, {0, 62}, {260, 76}, "NOT NOW", Style::kSlate,
        [rateUs] { rateUs->BackButton(); }, 30);
    // The keyboard starts on "not now": a rating cannot be taken back.
    auto* modal = panel->AddComponent<engine::ModalPanel>();
    modal->firstSelected = notNow->gameObject();
    // The back action and the NOT NOW button take the same path, so leaving the dialog has one
    // behaviour however it is done.
    modal->onBack = [rateUs] { rateUs->BackButton(); };
    panel->SetActive(false);
}

void BuildMainMenu() {
    const StoreLinks links = LoadStoreLinks();
    const auto heroes = LoadHeroCatalogue();

    GameObject* handlerObject = GameObject::Create("MainMenuHandler");
    auto* menu = handlerObject->AddComponent<MainMenuHandler>();
    menu->gameStorePage = links.gameStorePage;
    menu->developerPage = links.developerPage;
    // The pulse lives outside the title panel, so hiding the panel does not stop it.
    auto* pulse = handlerObject->AddComponent<ButtonScale>();
    handlerObject->AddComponent<GameServiceMainMenu>();
    auto* ads = handlerObject->AddComponent<CallAds>();
    ads->promotedGamePage = links.promotedGamePage;
    handlerObject->AddComponent<BannerAdsTop>();

    GameObject* canvas = ui::MakeCanvas("MainMenuCanvas");
    Style::MakeBackdrop(canvas)->gameObject()->AddComponent<Scroll>()->speed = 0.02f;

    auto* spark = ui::MakeImage(canvas, "SparkExplosion", ui::kTop, {0, -150}, {760, 520}, Style::kWhite, "ui_spark");
    spark->raycastTarget = false;
    spark->gameObject()->SetActive(false);
    menu->SparkExplosion = spark->gameObject();

    GameObject* title = ui::MakeStretched(canvas, "TitlePanel");
    menu->TitlePanel = title;
    // The pulse ring grows out from behind the play button, under everything else.
    auto* ring = ui::MakeImage(title, "PlayPulse", ui::kCenter, {0, -100}, {110, 110}, Style::kWhite, "ui_ring");
    ring->raycastTarget = false;
    pulse->LevelBtn = ring->gameObject();
    Style::MakeTitle(title, "GameTitle", ui::kTop, {0, -128}, {1100, 140}, "HEXABRAWL", 120, Style::kOrange);
    ui::MakeLabel(title, "Tagline", ui::kTop, {0, -214}, {1000, 40}, "SIX HEROES  -  TWENTY-FIVE ARENAS", 28,
                  Style::kMuted);

    // The roster across the middle of the menu.
    for (int i = 0; i < kHeroCount; ++i) {
        const float x = -325.0f + 130.0f * static_cast<float>(i);
        GameObject* frame = Style::MakePanel(title, "Roster" + std::to_string(i), ui::kCenter, {x, 48}, {116, 116},
                                             Style::kPanel, Style::kSlate, 3);
        auto* face = ui::MakeImage(frame, "Portrait", ui::kCenter, {0, 0}, {108, 108}, Style::kWhite);
        face->sprite = SpriteOrLog(heroes[static_cast<std::size_t>(i)].portrait);
        face->raycastTarget = false;
    }

    auto* play = Style::MakeButton(
        title, "PlayButton", ui::kCenter, {0, -100}, {380, 112}, "PLAY", Style::kGreen, [menu] { menu->StartGame(); },
        56);

    struct Action {
        const char* name;
        const char* caption;
        engine::Color colour;
        void (MainMenuHandler::*call)();
    };
    const Action row[] = {{"RateUsButton", "RATE US", Style::kOrange, &MainMenuHandler::CallRateUs},
                          {"MoreGamesButton", "MORE GAMES", Style::kBlue, &MainMenuHandler::CallMoreGames},
                          {"SettingsButton", "SETTINGS", Style::kSlate, &MainMenuHandler::CallSettingPanel}};
    for (int i = 0; i < 3; ++i)
        Style::MakeButton(
            title, row[i].name, ui::kCenter, {-290.0f + 290.0f * static_cast<float>(i), -222}, {260, 80},
            row[i].caption, row[i].colour, [menu, call = row[i].call] { (menu->*call)(); }, 30);
    const Action corners[] = {{"LeaderBoardButton", "LEADERBOARD", Style::kPurple, &MainMenuHandler::CallLeaderBoard},
                              {"AchievementButton", "ACHIEVEMENTS", Style::kPurple, &MainMenuHandler::CallAchievement},
                              {"FreeCoinsButton", "FREE COINS", Style::kGold, &MainMenuHandler::CallWatchVideo},
                              {"ShareButton", "SHARE", Style::kBlue, &MainMenuHandler::CallFbShare}};
    for (int i = 0; i < 4; ++i) {
        const bool left = i < 2;
        const float x = left ? 120.0f + 210.0f * static_cast<float>(i) : -120.0f - 210.0f * static_cast<float>(i - 2);
        const bool coinVideo = corners[i].call == &MainMenuHandler::CallWatchVideo;
        auto* button = Style::MakeButton(
            title, corners[i].name, left ? ui::kBottomLeft : ui::kBottomRight, {x, 40}, {196, 58}, corners[i].caption,
            corners[i].colour,
            [menu, ads, coinVideo, call = corners[i].call] {
                (menu->*call)();
                if (coinVideo) ads->CallRewardedAds();
            },
            22);
        if (corners[i].colour == Style::kGold)
            button->gameObject()->FindInChildren("Text")->GetComponent<engine::Text>()->color = {0.25f, 0.15f, 0.02f,
                                                                                                 1};
    }

    GameObject* settings = ui::MakeStretched(canvas, "SettingPanel");
    menu->SettingPanel = settings;
    settings->AddComponent<engine::ModalPanel>()->onBack = [menu] { menu->CallTitlePanel(); };
    GameObject* dialog = Style::MakePanel(settings, "Dialog", ui::kCenter, {0, -10}, {760, 640});
    Style::MakeTitle(dialog, "Title", ui::kTop, {0, -56}, {600, 70}, "SETTINGS", 52, Style::kGold);
    ui::MakeLabel(dialog, "Version", ui::kTop, {0, -110}, {700, 40},
                  engine::Application::productName() + " " + engine::Application::version() + "  by Tarvo Games", 26,
                  Style::kMuted);
    constexpr float kControlsTop = 150;
    const float linksY = kControlsTop - BuildSettingsControls(dialog, kControlsTop);
    Style::MakeButton(
        dialog, "SettingsRateUs", ui::kCenter, {-145, linksY}, {260, 76}, "RATE US", Style::kOrange,
        [menu] { menu->CallRateUs(); }, 30);
    Style::MakeButton(
        dialog, "SettingsMoreGames", ui::kCenter, {145, linksY}, {260, 76}, "MORE GAMES", Style::kBlue,
        [menu] { menu->CallMoreGames(); }, 30);
    Style::MakeButton(
        dialog, "BackButton", ui::kBottom, {0, 70}, {300, 84}, "BACK", Style::kRed, [menu] { menu->CallTitlePanel(); },
        34);
    settings->SetActive(false);

    menu->TotalCoins = Style::MakeCoinCounter(canvas);
    menu->Currrerntlevel = ui::MakeLabel(canvas, "Currrerntlevel", ui::kTopLeft, {170, -48}, {300, 50}, "", 28,
                                         Style::kMuted, engine::TextAnchor::MiddleLeft);

    BuildRateUsPanel(links);
    ui::MakeEventSystem(play->gameObject());
}

// ---- CharacterSelectionNew -------------------------------------------------------------

void BuildCharacterSelection() {
    const StoreLinks links = LoadStoreLinks();
    const auto heroes = LoadHeroCatalogue();

    // The camera starts before the screen controller, so the controller's viewpoint wins.
    GameObject* camera = GameObject::Create("Main Camera");
    auto* glide = camera->AddComponent<CameraLerp>();
    camera->transform.localPosition = heroes.front().viewPosition;
    GameObject* viewpoints = GameObject::Create("Viewpoints");
    for (int i = 0; i < kHeroCount; ++i) {
        const auto& hero = heroes[static_cast<std::size_t>(i)];
        GameObject* viewpoint = GameObject::Create("CamPos" + std::to_string(i), viewpoints);
        viewpoint->transform.localPosition = hero.viewPosition;
        viewpoint->transform.localRotation =
            engine::Quaternion::Euler(hero.viewRotation.x, hero.viewRotation.y, hero.viewRotation.z);
        glide->Boat_CamPos.push_back(viewpoint);
    }

    auto* page = GameObject::Create("BoatSelectionPageHandler")->AddComponent<BoatSelectionPageHandler>();
    page->gameStorePage = links.gameStorePage;
    std::vector<std::shared_ptr<const engine::Sprite>> showcase;
    for (const auto& hero : heroes) {
        page->CarPrice.push_back(hero.price);
        page->heroNames.push_back(hero.name);
        page->HUDPortrait.push_back(SpriteOrLog(hero.portrait));
        showcase.push_back(SpriteOrLog(hero.sprite));
    }
    auto click = [page](const char* name) { return [page, name] { page->OnClick(name); }; };

    GameObject* canvas = ui::MakeCanvas("CharacterSelectionCanvas");
    Style::MakeBackdrop(canvas);

    // Top bar: back, the last chosen hero, the title and the coins.
    auto* bar = ui::MakeImage(canvas, "TopBar", ui::kTop, {0, -48}, {0, 96}, {0.03f, 0.04f, 0.09f, 0.85f});
    auto* barLayout = bar->gameObject()->GetComponent<engine::RectTransform>();
    barLayout->anchorMin = {0, 1};
    barLayout->anchorMax = {1, 1};
    bar->raycastTarget = false;
    Style::MakeButton(canvas, "BTN_BACK", ui::kTopLeft, {96, -48}, {160, 66}, "BACK", Style::kRed, click("BTN_BACK"),
                      30);
    canvas->AddComponent<BackKey>()->action = [page] { page->OnClick("BTN_BACK"); };
    GameObject* lastPick =
        Style::MakePanel(canvas, "LastPick", ui::kTopLeft, {228, -48}, {74, 74}, Style::kPanel, Style::kGold, 3);
    auto* lastPickImage = ui::MakeImage(lastPick, "Portrait", ui::kCenter, {0, 0}, {68, 68}, Style::kWhite);
    lastPickImage->raycastTarget = false;
    auto* lastPickChange = lastPickImage->gameObject()->AddComponent<TexChange>();
    for (const auto& hero : heroes) lastPickChange->mySprite.push_back(SpriteOrLog(hero.portrait));
    Style::MakeTitle(canvas, "Title", ui::kTop, {0, -48}, {700, 70}, "CHOOSE YOUR HERO", 48, Style::kText);
    page->TotalCoins = Style::MakeCoinCounter(canvas);

    // The stage: the hero on display between the arrows.
    auto* glow = ui::MakeImage(canvas, "Spotlight", ui::kCenter, {0, 62}, {640, 500}, {1, 1, 1, 0.45f}, "ui_spark");
    glow->raycastTarget = false;
    GameObject* frame =
        Style::MakePanel(canvas, "HeroFrame", ui::kCenter, {0, 62}, {364, 364}, Style::kPanel, Style::kPanelEdge, 6);
    auto* picture = ui::MakeImage(frame, "HeroPicture", ui::kCenter, {0, 0}, {352, 352}, Style::kWhite);
    picture->raycastTarget = false;
    auto* pictureChange = picture->gameObject()->AddComponent<TexChange1>();
    pictureChange->mySprite = showcase;
    GameObject* model = ui::MakeRect(canvas, "HeroModel", ui::kCenter, {0, 62}, {364, 364});
    model->AddComponent<Rotate>();
    model->AddComponent<HeroPoseAnimator>()->target = frame;
    model->AddComponent<CharaAnimationChanger>();
    auto* nameplate = ui::MakeImage(canvas, "NamePlate", ui::kCenter, {0, -152}, {460, 60}, Style::kOrange);
    nameplate->raycastTarget = false;
    page->HeroName =
        ui::MakeLabel(nameplate->gameObject(), "HeroName", ui::kCenter, {0, 0}, {440, 60}, "", 36, Style::kText);
    page->HeroName->fontStyle = engine::FontStyle::Bold;

    auto makeArrow = [&](const char* name, float x, const char* sprite) {
        auto* arrow =
            Style::MakeButton(canvas, name, ui::kCenter, {x, 62}, {120, 120}, "", Style::kOrange, click(name));
        auto* icon = ui::MakeImage(arrow->gameObject(), "Icon", ui::kCenter, {0, 4}, {84, 84}, Style::kWhite, sprite);
        icon->raycastTarget = false;
        return arrow;
    };
    page->BTN_LEFT = makeArrow("BTN_LARROW", -430, "ui_arrow_left");
    page->BTN_RIGHT = makeArrow("BTN_RARROW", 430, "ui_arrow_right");

    // The offers under the stage; the controller shows the one that fits the hero.
    constexpr float kOfferY = -262;
    auto* playButton = Style::MakeButton(
        canvas, "PlayBtn", ui::kCenter, {0, kOfferY}, {360, 100}, "PLAY", Style::kGreen,
        [page] { page->SetCarIndex(); }, 54);
    page->PlayBtn = playButton->gameObject();
    page->YouTube = Style::MakeButton(
                        canvas, "YouTube", ui::kCenter, {0, kOfferY}, {720, 100}, "VISIT OUR CHANNEL TO UNLOCK",
                        Style::kRed, [page] { page->UnlockSecondShip(); }, 30)
                        ->gameObject();
    page->WatchVideoBtn = Style::MakeButton(
                              canvas, "WatchVideoBtn", ui::kCenter, {0, kOfferY + 86}, {300, 56}, "FREE VIDEO CREDIT",
                              Style::kPurple, [page] { page->WatchVideo(); }, 24)
                              ->gameObject();

    GameObject* locked = ui::MakeStretched(canvas, "WatchVideoAndGetcar");
    page->WatchVideoAndGetcar = locked;
    auto* lockBadge = ui::MakeImage(locked, "Lock", ui::kCenter, {146, 208}, {64, 64}, Style::kWhite, "ui_lock");
    lockBadge->raycastTarget = false;
    auto* ads = page->gameObject()->AddComponent<CallAds>();
    ads->promotedGamePage = links.promotedGamePage;
    auto* videoButton = Style::MakeButton(locked, "WatchVideoButton", ui::kCenter, {-280, kOfferY}, {440, 100}, "",
                                          Style::kPurple, [ads] { ads->CallUnlockAvenger(); });
    auto* videoIcon =
        ui::MakeImage(videoButton->gameObject(), "Icon", ui::kLeft, {46, 3}, {52, 52}, Style::kWhite, "ui_play_video");
    videoIcon->raycastTarget = false;
    auto* videoCaption = ui::MakeLabel(videoButton->gameObject(), "Text", ui::kCenter, {36, 16}, {340, 44},
                                       "PLAY WITH A VIDEO", 28, Style::kText);
    videoCaption->fontStyle = engine::FontStyle::Bold;
    page->TEXT_WATCHUNLOCK = ui::MakeLabel(videoButton->gameObject(), "TEXT_WATCHUNLOCK", ui::kCenter, {36, -22},
                                           {340, 34}, "", 24, Style::kGold);

    page->OrLabel = Style::MakeTitle(canvas, "OrLabel", ui::kCenter, {0, kOfferY}, {100, 60}, "OR", 36, Style::kText)
                        ->gameObject()
                        ->parent();

    auto* buy = Style::MakeButton(canvas, "BuyCar", ui::kCenter, {280, kOfferY}, {440, 100}, "", Style::kGold,
                                  [page] { page->BuyCarByCoins(); });
    GameObject* buyCar = buy->gameObject();
    page->BuyCar = buyCar;
    auto* buyWord = ui::MakeLabel(buyCar, "Text", ui::kLeft, {100, 3}, {140, 60}, "BUY", 40, {0.25f, 0.15f, 0.02f, 1});
    buyWord->fontStyle = engine::FontStyle::Bold;
    auto* coin = ui::MakeImage(buyCar, "CoinIcon", ui::kCenter, {20, 3}, {52, 52}, Style::kWhite, "ui_coin");
    coin->raycastTarget = false;
    auto* price = ui::MakeLabel(buyCar, "BuyCarTex", ui::kRight, {-92, 3}, {160, 60}, "", 40, {0.25f, 0.15f, 0.02f, 1},
                                engine::TextAnchor::MiddleLeft);
    price->fontStyle = engine::FontStyle::Bold;
    page->BuyCarTex = price;

    // Browsing or an advert may hide the button the keyboard was on: the offer that shows takes it.
    ui::MakeEventSystem(playButton->gameObject(),
                        {page->PlayBtn.Get(), videoButton->gameObject(), buyCar, page->YouTube.Get(),
                         page->WatchVideoBtn.Get(), page->BTN_RIGHT->gameObject(), page->BTN_LEFT->gameObject()});
}

}  // namespace

// The pictures are registered before the scenes because the builders look sprites up by name; a
// scene built earlier would log them as not found. The builders are passed as functions and not
// called here.
void RegisterFrontEndScenes() {
    RegisterFrontEndArt();
    engine::SceneManager::RegisterScene(std::string(Scenes::Video), BuildVideo);
    engine::SceneManager::RegisterScene(std::string(Scenes::Intro), BuildIntro);
    engine::SceneManager::RegisterScene(std::string(Scenes::MainMenu), BuildMainMenu);
    engine::SceneManager::RegisterScene(std::string(Scenes::CharacterSelection), BuildCharacterSelection);
}
