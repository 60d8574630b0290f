/*
 * Drives the hero selection page by the names of its operations and reads the outcome from its
 * fields, the stored preferences, the sound history and the log. A counter "Car" plus the hero's
 * index holds the videos still owed, and a hero is offered for play once it is used up, bought off
 * or bypassed by a rewarded video. Each entry to the scene takes one credit from a hero, so the
 * expected counters depend on how often a test has entered. Most actions need frames to pass
 * before their result can be read.
 */
#include <gtest/gtest.h>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/media/sound_manager.hpp"
#include "game/front_end_data.hpp"
#include "platform/combat/global_player_data.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using engine::PlayerPrefs;

constexpr const char* kPage = "BoatSelectionPageHandler";

class HeroSelectionTest : public GameTest {
protected:
    // A fresh installation's first visit: first screen, main menu, then Start.
    void FirstVisit() {
        StartGameToMainMenu();
        Call("MainMenuHandler", "StartGame");
        FinishSceneChange();
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");
    }
    // The wait of 0.1 s outlasts the page's delay of 0.05 s, so the browse index is up to date
    // when this returns.
    void Click(const std::string& button) {
        Call(kPage, "OnClick", button);
        app_.Seconds(0.1);
    }
    // Steps one hero at a time and reads the index again after each click. The target must lie
    // from 0 to 5: the arrows stop at both ends, so any other number would keep the loop running
    // for good.
    void BrowseTo(int hero) {
        while (std::stoi(Field(kPage, "countBoat")) < hero) Click("BTN_RARROW");
        while (std::stoi(Field(kPage, "countBoat")) > hero) Click("BTN_LARROW");
    }
    // Goes out to the main menu and in again. This is not neutral: the new entry takes another
    // credit from a hero's counter.
    void LeaveAndReturn() {
        Click("BTN_BACK");
        FinishSceneChange();
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
        Call("MainMenuHandler", "StartGame");
        FinishSceneChange();
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");
    }
    // Counts over the whole history, which already holds clicks from earlier steps, so callers
    // compare two readings instead of expecting a fixed number.
    static std::size_t Clicks() {
        std::size_t clicks = 0;
        for (const auto& cue : engine::SoundManager::Instance()->History())
            clicks += cue.action == engine::SoundManager::Cue::Action::PlaySound && cue.name == "Button_Click";
        return clicks;
    }
    // Which of the offers the browsed hero shows.
    std::string Offers() {
        // The names are joined in the order of this list, whatever the screen's layout, so tests
        // can compare one string. Offers that are inactive or destroyed are left out.
        std::string shown;
        for (const char* offer : {"PlayBtn", "YouTube", "WatchVideoAndGetcar", "OrLabel", "BuyCar", "WatchVideoBtn"})
            if (Field(kPage, offer) == "active") shown += std::string(shown.empty() ? "" : " ") + offer;
        return shown;
    }
};

TEST_F(HeroSelectionTest, FirstVisitTakesACreditFromHeroZeroAndOffersPlay) {
    FirstVisit();
    // The counter starts at 0 and the entry takes one from it, so a playable hero goes below zero.
    EXPECT_EQ(Pref("Car0"), -1);
    EXPECT_EQ(Pref("WatchVideoAndGetFighter"), 0);
    EXPECT_EQ(Field(kPage, "countBoat"), "0");
    EXPECT_EQ(Offers(), "PlayBtn");
    EXPECT_EQ(Field(kPage, "TotalCoins"), "1000");
    EXPECT_EQ(Field(kPage, "HeroName"), LoadHeroCatalogue()[0].name);
    EXPECT_TRUE(app_.LogContains("Total Coins 1000"));
    EXPECT_EQ(engine::SoundManager::Instance()->CurrentMusic(), "Music1");
}

TEST_F(HeroSelectionTest, HeroOneNeedsTheChannelVisitThenPlays) {
    FirstVisit();
    Click("BTN_RARROW");
    EXPECT_EQ(Offers(), "YouTube");

    // Hero 1 owes no videos, so its counter is 0 before and after; the "YouTube" flag is what
    // changes the offer from the visit to play.
    Call(kPage, "UnlockSecondShip");
    EXPECT_EQ(Pref("Car1"), 0);
    EXPECT_EQ(Pref("YouTube"), 1);
    EXPECT_EQ(Offers(), "PlayBtn");
    // Stops the test on an empty list, since reading the last element of one is undefined.
    ASSERT_FALSE(engine::Application::OpenedURLs().empty());
    EXPECT_EQ(engine::Application::OpenedURLs().back(), PlayerPrefs::GetString("YouTubeLink"));
}

TEST_F(HeroSelectionTest, LockedHeroOffersVideoOrCoinsAndBuysOnlyWithEnoughCoins) {
    FirstVisit();
    BrowseTo(2);
    const int price = LoadHeroCatalogue()[2].price;
    ASSERT_GT(price, 1000) << "the test needs a hero dearer than the starting coins";
    EXPECT_EQ(Offers(), "WatchVideoAndGetcar OrLabel BuyCar");
    EXPECT_EQ(Field(kPage, "TEXT_WATCHUNLOCK"), "Watch 5 Video");
    EXPECT_EQ(Field(kPage, "BuyCarTex"), std::to_string(price));

    // With 1000 coins against a higher price the purchase is refused as a whole: coins, counter
    // and offers stay as they were.
    Call(kPage, "BuyCarByCoins");
    EXPECT_EQ(Pref("TotalCoins"), 1000);
    EXPECT_EQ(Pref("Car2"), 5);
    EXPECT_EQ(Offers(), "WatchVideoAndGetcar OrLabel BuyCar");

    // The extra 250 shows that exactly the price is taken. The purchase also sets the counter from
    // 5 to 0, which makes the hero playable.
    PlayerPrefs::SetInt("TotalCoins", price + 250);
    Call(kPage, "BuyCarByCoins");
    EXPECT_EQ(Pref("TotalCoins"), 250);
    EXPECT_EQ(Pref("Car2"), 0);
    EXPECT_EQ(Offers(), "PlayBtn");
    EXPECT_EQ(Field(kPage, "TotalCoins"), "250");
}

TEST_F(HeroSelectionTest, EachReturnTakesACreditFromTheHeroLastShown) {
    FirstVisit();
    // Hero 4 starts at 9. On visit 9 the offers are read while the counter is still 1, so the hero
    // is locked in every round, and the return then brings it to 0.
    for (int visit = 1; visit <= 9; ++visit) {
        BrowseTo(4);
        EXPECT_EQ(Offers(), "WatchVideoAndGetcar OrLabel BuyCar") << "visit " << visit;
        LeaveAndReturn();
        EXPECT_EQ(Pref("Car4"), 9 - visit);
        // The credit came from hero 4, the browse index starts again at the chosen hero.
        EXPECT_EQ(Pref("Car0"), -1);
        EXPECT_EQ(Field(kPage, "countBoat"), "0");
    }
    BrowseTo(4);
    EXPECT_EQ(Offers(), "PlayBtn");
}

TEST_F(HeroSelectionTest, RewardedVideoUnlocksTheHeroForTheRestOfTheRun) {
    FirstVisit();
    BrowseTo(3);
    // After these two calls hero 3 is playable and chosen although its counter still reads 7, so
    // the unlock is held apart from the counter.
    Call(kPage, "UnlockAdShip");
    Call(kPage, "CallDebug");
    EXPECT_EQ(Offers(), "PlayBtn");
    EXPECT_EQ(Pref("CarIndex"), 3);
    EXPECT_EQ(Pref("Car3"), 7);

    // Still playable after a scene change (the return costs hero 3 a credit), and the
    // browse index starts on it because choosing it wrote "CarIndex".
    LeaveAndReturn();
    EXPECT_EQ(Pref("Car3"), 6);
    EXPECT_EQ(Field(kPage, "countBoat"), "3");
    EXPECT_EQ(Offers(), "PlayBtn");
}

TEST_F(HeroSelectionTest, ArrowsStayWithinTheSixHeroes) {
    FirstVisit();
    app_.Frames(1);
    EXPECT_EQ(Field(kPage, "BTN_LEFT"), "inactive");
    EXPECT_EQ(Field(kPage, "BTN_RIGHT"), "active");
    // At the first hero the left arrow has nowhere to go, and the index must neither wrap to 5 nor
    // drop below 0.
    Click("BTN_LARROW");
    EXPECT_EQ(Field(kPage, "countBoat"), "0");

    // The dispatch waits 0.05 s; the click sound comes with it, not with the tap.
    const std::size_t clicks = Clicks();
    Call(kPage, "OnClick", "BTN_RARROW");
    // Two frames at 60 a second are about 0.033 s, short of the delay; the two after them make
    // 0.067 s, which is past it.
    app_.Frames(2);
    EXPECT_EQ(Field(kPage, "countBoat"), "0");
    EXPECT_EQ(Clicks(), clicks);
    app_.Frames(2);
    EXPECT_EQ(Field(kPage, "countBoat"), "1");
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_EQ(engine::SoundManager::Instance()->History().back().name, "Button_Click");
    EXPECT_EQ(Field(kPage, "BTN_LEFT"), "active");

    // Six clicks from hero 1 would lead to 7, so this also proves that surplus clicks at the end
    // are ignored.
    for (int i = 0; i < 6; ++i) Click("BTN_RARROW");
    EXPECT_EQ(Field(kPage, "countBoat"), "5");
    EXPECT_EQ(Field(kPage, "BTN_RIGHT"), "inactive");
    EXPECT_EQ(Field(kPage, "BTN_LEFT"), "active");
    Click("BTN_LARROW");
    EXPECT_EQ(Field(kPage, "countBoat"), "4");
    EXPECT_EQ(Field(kPage, "BTN_RIGHT"), "active");
}

TEST_F(HeroSelectionTest, PiecesDestroyedUnderTheScreenReadAsGoneAndBrowsingGoesOn) {
    FirstVisit();
    for (const char* piece : {"PlayBtn", "HeroName", "BTN_RARROW"}) {
        auto* object = engine::GameObject::Find(piece);
        ASSERT_NE(object, nullptr) << piece;
        engine::GameObject::Destroy(object);
    }
    // Destroyed objects are looked at after a frame has run, so that the removal has taken effect.
    app_.Frames(1);
    EXPECT_EQ(Field(kPage, "PlayBtn"), "(none)");
    EXPECT_EQ(Field(kPage, "HeroName"), "(none)");
    EXPECT_EQ(Field(kPage, "BTN_RIGHT"), "(none)");

    // Click calls the page directly, so it can still browse although the arrow's own object is
    // gone.
    Click("BTN_RARROW");
    EXPECT_EQ(Field(kPage, "countBoat"), "1");
    EXPECT_EQ(Offers(), "YouTube");
    Click("BTN_LARROW");
    EXPECT_EQ(Field(kPage, "countBoat"), "0");
    EXPECT_EQ(Field(kPage, "BTN_LEFT"), "inactive");
}

TEST_F(HeroSelectionTest, FallbackInitialisationWritesEveryHeroCounterIncludingTheDearest) {
    // The first screen skipped: the hero selection initialises the counters itself.
    PlayerPrefs::SetInt("TotalCoins", 1000000);
    LoadNow("CharacterSelectionNew");
    EXPECT_EQ(Pref("SetVideoCounter"), 1);
    EXPECT_EQ(Pref("Car0"), -1);  // the start's credit, taken after the counters were written
    EXPECT_EQ(Pref("Car1"), 0);
    EXPECT_EQ(Pref("Car2"), 5);
    EXPECT_EQ(Pref("Car3"), 7);
    EXPECT_EQ(Pref("Car4"), 9);
    EXPECT_EQ(Pref("Car5"), 10);
    EXPECT_EQ(Pref("CarIndex"), 0);
    EXPECT_EQ(Pref("YouTube"), 0);

    // A million coins unlock nothing by themselves: the hero stays locked until a purchase is
    // made.
    BrowseTo(5);
    EXPECT_EQ(Offers(), "WatchVideoAndGetcar OrLabel BuyCar");
    EXPECT_EQ(Field(kPage, "TEXT_WATCHUNLOCK"), "Watch 10 Video");
}

TEST_F(HeroSelectionTest, PlayStoresTheChoiceHandsOverThePortraitAndGoesToTheLevels) {
    FirstVisit();
    // Unlocks hero 1 first, so that the choice below is made from a hero the page offers for play.
    Call(kPage, "UnlockSecondShip");
    BrowseTo(1);
    Call(kPage, "SetCarIndex");
    EXPECT_EQ(Pref("CarIndex"), 1);
    // The portrait is checked before the scene change is finished, so it must already be in place
    // when the level selection opens.
    ASSERT_NE(combat::GlobalPlayerData::PlayerHUDPortrait(), nullptr);
    EXPECT_EQ(combat::GlobalPlayerData::PlayerHUDPortrait()->name, LoadHeroCatalogue()[1].portrait);
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "LevelSelection");
}

TEST_F(HeroSelectionTest, AStoredHeroIndexOutsideTheSixShowsHeroZero) {
    StartGameToMainMenu();
    // Stored before the scene opens, because the page picks its first hero while it starts.
    PlayerPrefs::SetInt("CarIndex", 9);
    Call("MainMenuHandler", "StartGame");
    FinishSceneChange();
    EXPECT_EQ(Field(kPage, "countBoat"), "0");
    EXPECT_EQ(Offers(), "PlayBtn");
    EXPECT_TRUE(app_.LogContains("CarIndex 9 names no hero"));
}

TEST_F(HeroSelectionTest, ClickSoundAndDebugLineOfEachOperation) {
    FirstVisit();
    // One row per operation: what to call, with which argument, whether a click sounds and exactly
    // which log lines appear. An empty list means that the operation must log nothing.
    struct Case {
        const char* operation;
        std::optional<std::string> argument;
        bool click;
        std::vector<std::string> lines;
    };
    // The rows run in order on the same page, so the two that leave the screen stand last. Those
    // naming OnClickComplete skip OnClick with its delay and sound, which is why they expect no
    // click.
    const Case cases[] = {
        {"OnClickComplete", "BTN_WATCHVIDEO", false, {"BTN_WATCHVIDEO"}},
        {"OnClickComplete", "BTN_MOREGAMES", false, {"BTN_MOREGAMES"}},
        {"OnClickComplete", "BTN_SOMETHING", false, {}},
        {"UnlockAdShip", std::nullopt, false, {}},
        {"CallDebug", std::nullopt, false, {}},
        {"CheckVideoCounter", std::nullopt, false, {}},
        {"ShowRateUsPopup", std::nullopt, false, {}},
        {"CloseRateUs", std::nullopt, true, {}},
        {"BuyCarByCoins", std::nullopt, true, {}},
        {"WatchVideo", std::nullopt, true, {}},
        {"UnlockSecondShip", std::nullopt, true, {"Opening URL: " + PlayerPrefs::GetString("YouTubeLink")}},
        {"CallRateUs", std::nullopt, true, {"Opening URL: " + LoadStoreLinks().gameStorePage}},
        {"OnClickComplete", "BTN_BACK", false, {"BTN_BACK"}},
        {"SetCarIndex", std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        const std::size_t clicks = Clicks();
        // The log already holds lines from earlier rows, so the comparison starts at the size it
        // had before the call.
        const std::size_t from = engine::Debug::Captured().size();
        Call(kPage, c.operation, c.argument);
        std::vector<std::string> lines;
        const auto captured = engine::Debug::Captured();
        for (std::size_t i = from; i < captured.size(); ++i) lines.push_back(captured[i].text);
        EXPECT_EQ(Clicks(), clicks + (c.click ? 1 : 0)) << c.operation << " " << c.argument.value_or("");
        EXPECT_EQ(lines, c.lines) << c.operation << " " << c.argument.value_or("");
    }
}

TEST_F(HeroSelectionTest, RateButtonMarksTheCounterAndOpensTheStorePage) {
    FirstVisit();
    Call(kPage, "CallRateUs");
    // No level has been completed on a first visit, so the 10 is written by the button and not
    // reached by counting.
    EXPECT_EQ(Pref("RateCount"), 10);
    ASSERT_FALSE(engine::Application::OpenedURLs().empty());
    EXPECT_EQ(engine::Application::OpenedURLs().back(), LoadStoreLinks().gameStorePage);
}

}  // namespace
