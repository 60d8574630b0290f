#include "game/level_selection.hpp"

#include <string>

#include "engine/core/app_state.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/scene.hpp"
#include "engine/media/tween.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "sdk/ads/ads_core.hpp"

namespace {

// App-wide slot for the component that Instance() hands out, so the object search runs only while
// the reference is empty.
struct LevelSelectionState {
    engine::Ref<levelSelection> instance;
};

// "2-25", "9-25", "25" or "none": the locked levels, for the inspector.
std::string LockedRange(const std::vector<engine::Ref<engine::Image>>& locks) {
    // Collects runs of neighbouring locked levels. With 25 overlays and levels 1 and 2 open,
    // runStart becomes 3 and the final close writes "3-25".
    std::string text;
    int runStart = 0;
    // Ends the open run at level end and appends it. Levels count from 1, so a runStart of 0 can
    // mean that no run is open, and the call then does nothing. A run of one level is written
    // without a dash.
    auto close = [&](int end) {
        if (!runStart) return;
        if (!text.empty()) text += ",";
        text += std::to_string(runStart);
        if (end > runStart) {
            text += '-';
            text += std::to_string(end);
        }
        runStart = 0;
    };
    for (std::size_t k = 0; k < locks.size(); ++k) {
        // A missing overlay counts as unlocked and therefore splits a run.
        const bool locked = locks[k] && locks[k]->gameObject()->activeSelf();
        const int level = static_cast<int>(k) + 1;
        if (locked && !runStart) runStart = level;
        if (!locked) close(level - 1);
    }
    // A run that reaches the last level has no unlocked level after it to end it, so it is closed
    // here.
    close(static_cast<int>(locks.size()));
    return text.empty() ? "none" : text;
}

}  // namespace

// Searches again whenever the stored reference is empty. The result can be null when the scene has
// no such component, so callers check it as PageDots does.
levelSelection* levelSelection::Instance() {
    auto& published = engine::AppState<LevelSelectionState>().instance;
    if (!published) published.Reset(engine::FindObjectOfType<levelSelection>());
    return published.Get();
}

void levelSelection::Awake() {
    engine::Inspector::Register(*this)
        .OperationInt("LoadScene", "Level button N (1 to 25): an interstitial, then the loading screen for that level",
                      [this](int level) { LoadScene(level); })
        .Operation("CallNextPart", "Shows the next page of levels", [this] { CallNextPart(); })
        .Operation("CallPrevPart", "Shows the previous page of levels", [this] { CallPrevPart(); })
        .Operation("CheckUnlockLevels", "Redraws the locks", [this] { CheckUnlockLevels(); })
        .Operation("LevelPartOnOff", "Sets up the pages from \"TotalUnlockLevels\"", [this] { LevelPartOnOff(); })
        .Operation("ValOnOff", "Shows the page prevNextCount", [this] { ValOnOff(); })
        .Operation("LevelSelection", "Loads the level selection again", [this] { LevelSelection(); })
        .Operation("MainMenu", "Back: goes to the hero selection", [this] { MainMenu(); })
        .Operation("Example", "Loads \"HighScore\"", [this] { Example(); })
        .Operation("WatchVideo", "Watch-video button: a debug line only", [this] { WatchVideo(); })
        .Field("prevNextCount", "The page index paging moves", &prevNextCount)
        .Field("TotalUnlockLevels", "The newest unlocked level", &TotalUnlockLevels)
        .Field("BtnNext", "The next-page button", InspectedState(&BtnNext))
        .Field("BtnPrev", "The previous-page button", InspectedState(&BtnPrev))
        .Field("PageShown", "The page switched on, or -1", [this] { return std::to_string(PageShown()); })
        .Field("LockedLevels", "The locked levels as ranges, like 3-25", [this] { return LockedRange(Levels); });
}

void levelSelection::Start() {
    LevelPartOnOff();
    Progress::MarkLevelSelectionVisited();
    Progress::SetCurrentLevel(1);
    TotalUnlockLevels = Progress::UnlockedLevels();
    CheckUnlockLevels();
}

// Switches on the one page whose index matches and switches off the others, so an index without a
// page leaves them all off. It does not change prevNextCount; callers keep the two in step.
void levelSelection::ShowPage(int page, bool next, bool prev) {
    for (std::size_t i = 0; i < LevelPart.size(); ++i)
        if (LevelPart[i]) LevelPart[i]->SetActive(static_cast<int>(i) == page);
    if (BtnNext) BtnNext->SetActive(next);
    if (BtnPrev) BtnPrev->SetActive(prev);
}

// Asks the page objects themselves, so the answer also holds when prevNextCount has moved without
// a page change. If several pages are on, the lowest index wins.
int levelSelection::PageShown() const {
    for (std::size_t i = 0; i < LevelPart.size(); ++i)
        if (LevelPart[i] && LevelPart[i]->activeSelf()) return static_cast<int>(i);
    return -1;
}

void levelSelection::LevelPartOnOff() {
    const int total = Progress::UnlockedLevels();
    // From 25 on the screen keeps the page it was laid out with.
    if (total >= 25) return;
    if (total <= 7)
        prevNextCount = 0;
    else if (total <= 14)
        prevNextCount = 1;
    else if (total <= 21)
        prevNextCount = 2;
    else
        prevNextCount = 3;
    const bool next = prevNextCount < 3;
    const bool prev = prevNextCount > 0;
    ShowPage(prevNextCount, next, prev);
}

void levelSelection::CheckUnlockLevels() {
    TotalUnlockLevels = Progress::UnlockedLevels();
    for (std::size_t k = 0; k < Levels.size(); ++k) {
        const bool locked = static_cast<int>(k) >= TotalUnlockLevels;
        if (Levels[k]) Levels[k]->gameObject()->SetActive(locked);
        // The overlay only stops the pointer; the arrow keys and Return would reach the button.
        if (k < LevelButtons.size() && LevelButtons[k]) LevelButtons[k]->interactable = !locked;
    }
}

// The index is not clamped here; the range depends on ShowPage hiding the button at the end of the
// pages. The log line names the page being left, while CallPrevPart logs the one arrived at.
void levelSelection::CallNextPart() {
    engine::Debug::LogDebug("LevelPartOnOff" + std::to_string(prevNextCount));
    ++prevNextCount;
    ValOnOff();
}

void levelSelection::CallPrevPart() {
    --prevNextCount;
    engine::Debug::LogDebug("LevelPartOnOff" + std::to_string(prevNextCount));
    ValOnOff();
}

// Applies prevNextCount to the screen, so it has to be called after the index changes. Page 0
// hides the previous button, and pages 3 and 4 hide the next button.
void levelSelection::ValOnOff() {
    switch (prevNextCount) {
        case 0:
            ShowPage(0, true, false);
            break;
        case 1:
            ShowPage(1, true, true);
            break;
        case 2:
            ShowPage(2, true, true);
            break;
        case 3:
            ShowPage(3, false, true);
            break;
        case 4:
            ShowPage(4, false, true);
            break;
        // Any other index leaves the pages and buttons as they were.
        default:
            break;
    }
}

void levelSelection::LoadScene(int i) {
    // Only the 25 level buttons call this; anything else would strand the loading screen.
    if (i < 1 || i > kLevelCount) {
        engine::Debug::LogError("levelSelection: there is no level " + std::to_string(i));
        return;
    }
    PlaySoundCue(Cues::ButtonClick);
    Tarvo::Core::Modules::Ads_Core::ShowInterstitial();
    engine::SceneManager::LoadScene(Scenes::Loading);
    Progress::SetCurrentLevel(i);
    engine::Debug::LogDebug("Current Level" + std::to_string(Progress::CurrentLevel()));
}

void levelSelection::LevelSelection() {
    PlaySoundCue(Cues::ButtonClick);
    engine::SceneManager::LoadScene(Scenes::LevelSelection);
}

void levelSelection::MainMenu() { engine::SceneManager::LoadScene(Scenes::CharacterSelection); }

void levelSelection::Example() { engine::SceneManager::LoadScene(Scenes::HighScore); }

void levelSelection::WatchVideo() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("WatchVideo");
}

// ---- progress displays -----------------------------------------------------------------

void ChangeSprite::Start() {
    const int index = engine::math::SaturatingAdd(Progress::UnlockedLevels(), -1);
    if (index < 0 || index >= static_cast<int>(mySprite.size())) return;
    if (auto* image = gameObject()->GetComponent<engine::Image>())
        image->sprite = mySprite[static_cast<std::size_t>(index)];
}

void TweenScaleEffect::Start() {
    const int total = Progress::UnlockedLevels();
    if (total >= 1 && total <= kLevelCount) engine::Tweens::Play(Scenes::Level(total));
}

// Polls the shown page every frame, so the paging code need not know about the dots. When no page
// is on, the index is -1, no dot matches and all of them are dimmed.
void PageDots::LateUpdate() {
    auto* selection = levelSelection::Instance();
    if (!selection) return;
    const int page = selection->PageShown();
    for (std::size_t i = 0; i < dots.size(); ++i)
        if (dots[i])
            dots[i]->color =
                static_cast<int>(i) == page ? engine::Color{1, 0.83f, 0.26f, 1} : engine::Color{1, 1, 1, 0.3f};
}
