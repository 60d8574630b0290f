/*
 * Checks the main menu by loading its scene with chosen preferences, calling the handlers by name
 * and reading back fields, preferences, sounds, log lines and opened addresses. Tests that need
 * the whole start-up, including the sound manager, go through StartGameToMainMenu; those about
 * stored values write them first and load the scene directly. Delayed effects are tested by
 * running the clock to just before and just after the moment they are due. Sound and log histories
 * keep growing during a test, so exact checks compare against a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/media/sound_manager.hpp"
#include "engine/ui/graphic.hpp"
#include "game/front_end_data.hpp"
#include "game/menu_effects.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using engine::PlayerPrefs;

class MainMenuTest : public GameTest {
protected:
    // Gives an empty name when there is no sound manager or nothing has been played, so a failed
    // check reads as a plain mismatch. The last cue counts whatever its action was.
    std::string LastSound() {
        auto* sound = engine::SoundManager::Instance();
        return sound && !sound->History().empty() ? sound->History().back().name : "";
    }
    // Needs a live sound manager, so the test must have gone through the game's start-up. Each
    // comparison adds 1 or 0 to the total, and cues with another action are left out even when
    // they carry the same name.
    static std::size_t Clicks() {
        std::size_t clicks = 0;
        for (const auto& cue : engine::SoundManager::Instance()->History())
            clicks += cue.action == engine::SoundManager::Cue::Action::PlaySound && cue.name == "Button_Click";
        return clicks;
    }
    // Debug and information lines written since `from` lines had been captured.
    static std::vector<std::string> LinesSince(std::size_t from) {
        // `from` is an index into the full capture, warnings and errors included. It must come
        // from the size of Captured(), not from the size of an earlier result of this function,
        // which has already been filtered.
        std::vector<std::string> lines;
        const auto captured = engine::Debug::Captured();
        for (std::size_t i = from; i < captured.size(); ++i)
            if (captured[i].level <= engine::LogLevel::Info) lines.push_back(captured[i].text);
        return lines;
    }
};

TEST_F(MainMenuTest, StartingCoinsAreGrantedOncePerInstallation) {
    StartGameToMainMenu();
    EXPECT_EQ(Pref("TotalCoins"), 1000);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), "1000");

    // Zero coins is what a player who has spent everything has. The reload must leave it alone,
    // which shows that the grant does not depend on the balance being empty.
    PlayerPrefs::SetInt("TotalCoins", 0);
    LoadNow("MainMenu");
    EXPECT_EQ(Pref("TotalCoins"), 0);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), "0");
}

// An absent value and a stored 0 both have to become 1, while a real count such as 7 must survive
// the repair.
TEST_F(MainMenuTest, AnUnsetOrZeroTotalUnlockLevelsIsRepairedBeforeTheMenuShows) {
    struct Case {
        std::optional<int> stored;
        int expected;
    };
    for (const Case& c : {Case{std::nullopt, 1}, Case{0, 1}, Case{7, 7}}) {
        // Clears the value repaired in the previous round; otherwise the row for an unset value
        // could not be tested after any other. The -1 in the message marks that row.
        PlayerPrefs::DeleteAll();
        if (c.stored) PlayerPrefs::SetInt("TotalUnlockLevels", *c.stored);
        LoadNow("MainMenu");
        EXPECT_EQ(Pref("TotalUnlockLevels"), c.expected) << "stored " << c.stored.value_or(-1);
    }
}

TEST_F(MainMenuTest, RateUsPanelShowsAfterTheFirstSecondAndFifthCompletedLevelOnly) {
    // A first run ends with "SerPlayerPref" at 1 and "RateUs" at 0. Storing the flag in advance
    // opens the menu as on a later run, with the counter this test wants.
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    // The values surround each count that shows the panel. 50 is what a rating stores, and 49 is
    // its neighbour; neither may bring the panel back.
    for (int count : {0, 1, 2, 3, 4, 5, 6, 49, 50}) {
        PlayerPrefs::SetInt("RateUs", count);
        LoadNow("MainMenu");
        const bool shown = count == 1 || count == 2 || count == 5;
        EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), shown ? "active" : "inactive") << "RateUs " << count;
        EXPECT_TRUE(app_.LogContains("Rate Us Count " + std::to_string(count)));
        for (const char* star : {"Star1", "Star2", "Star3", "Star4", "Star5"})
            EXPECT_EQ(Field("RateUsScript", star), "inactive");
    }
}

TEST_F(MainMenuTest, FiveStarsOpenTheStorePageAfterOneAndAHalfSeconds) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 1);
    LoadNow("MainMenu");
    Call("RateUsScript", "RateFiveStars");
    // The counter jumps to 50 at the tap itself, before the delay has run, so closing the game
    // during the thanks message still counts as rated.
    EXPECT_EQ(Pref("RateUs"), 50);
    EXPECT_EQ(Field("RateUsScript", "ThanksText"), "active");
    for (const char* star : {"Star1", "Star2", "Star3", "Star4", "Star5"})
        EXPECT_EQ(Field("RateUsScript", star), "active");

    // 1.45 s stops just short of the 1.5 s delay, and another 0.1 s brings it to 1.55 s. The panel
    // closes and the page opens in that same short window.
    app_.Seconds(1.45);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());
    app_.Seconds(0.1);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    ASSERT_EQ(engine::Application::OpenedURLs().size(), 1u);
    // The address is compared with the loaded link data, so changing the link there does not break
    // the test.
    EXPECT_EQ(engine::Application::OpenedURLs().back(), LoadStoreLinks().gameStorePage);

    // Rated: the prompt never comes back.
    LoadNow("MainMenu");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
}

// A low rating is stored as 50 just like five stars, but no store page opens. The clock stops at
// 1.95 s and then at 2.05 s, on either side of the two-second close.
TEST_F(MainMenuTest, FewerStarsOnlyCloseThePanelAfterTwoSeconds) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 2);
    LoadNow("MainMenu");
    Call("RateUsScript", "RateTwoStars");
    EXPECT_EQ(Pref("RateUs"), 50);
    EXPECT_EQ(Field("RateUsScript", "Star1"), "active");
    EXPECT_EQ(Field("RateUsScript", "Star2"), "active");
    EXPECT_EQ(Field("RateUsScript", "Star3"), "inactive");
    EXPECT_EQ(Field("RateUsScript", "ThanksText"), "active");
    // A second, lower tap only lights stars; the first tap's close still comes 2 s after it.
    Call("RateUsScript", "RateOneStar");
    EXPECT_EQ(Field("RateUsScript", "Star2"), "active");
    app_.Seconds(1.95);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
    app_.Seconds(0.1);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());
}

// Going back is not an answer: the counter keeps its 5, which is one of the counts that show the
// panel, so the next visit asks again. A rating would have replaced it with 50.
TEST_F(MainMenuTest, BackButtonLeavesTheCounterSoThePromptReturns) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 5);
    LoadNow("MainMenu");
    Call("RateUsScript", "BackButton");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    EXPECT_EQ(Pref("RateUs"), 5);
    LoadNow("MainMenu");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
}

TEST_F(MainMenuTest, ButtonsPlayTheClickAndOpenTheirPages) {
    StartGameToMainMenu();
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "active");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");
    EXPECT_EQ(Field("MainMenuHandler", "SparkExplosion"), "inactive");
    // The spark effect starts hidden and is switched on by a timer after the menu appears, so time
    // must pass before it can be seen.
    app_.Seconds(0.55);
    EXPECT_EQ(Field("MainMenuHandler", "SparkExplosion"), "active");

    Call("MainMenuHandler", "CallSettingPanel");
    EXPECT_EQ(LastSound(), "Button_Click");
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "inactive");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "active");
    Call("MainMenuHandler", "CallTitlePanel");
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "active");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");

    const StoreLinks links = LoadStoreLinks();
    Call("MainMenuHandler", "CallMoreGames");
    Call("MainMenuHandler", "CallRateUs");
    // The whole list is compared, so the order of the two pages matters and an extra opened
    // address would fail as well.
    EXPECT_EQ(engine::Application::OpenedURLs(), (std::vector<std::string>{links.developerPage, links.gameStorePage}));
    EXPECT_TRUE(app_.LogContains("CallMoreGames"));
    EXPECT_TRUE(app_.LogContains("CallRateUs"));

    // Comes last because it leaves the menu scene whose fields are read above.
    Call("MainMenuHandler", "StartGame");
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");
}

// A row gives a handler, whether it plays the click, and the exact lines it writes. An empty list
// is a check too: that handler must stay silent. Where an address is opened, its line comes before
// the handler's own, so the address is opened first. "StartGame" is the last row because it leaves
// the menu.
TEST_F(MainMenuTest, EachHandlerPlaysItsClickAndWritesItsOwnLine) {
    StartGameToMainMenu();
    const StoreLinks links = LoadStoreLinks();
    struct Case {
        const char* operation;
        bool click;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CallSettingPanel", true, {}},
        {"CallTitlePanel", true, {}},
        {"CallMoreGames", true, {"Opening URL: " + links.developerPage, "CallMoreGames"}},
        {"CallRateUs", true, {"Opening URL: " + links.gameStorePage, "CallRateUs"}},
        {"CallLeaderBoard", true, {"LeaderBoard"}},
        {"CallAchievement", true, {"Achievement"}},
        {"CallWatchVideo", true, {"CallWatchVideo"}},
        {"CallFbShare", true, {"CallFbShare"}},
        {"UpdateCoins", false, {}},
        {"SparkExplosionOn", false, {}},
        {"StartGame", false, {}},
    };
    for (const Case& c : cases) {
        // Both counts are taken again for each row, so what earlier handlers played or wrote does
        // not add up. The loop runs no frames itself, which keeps timed effects of the menu out of
        // the comparison.
        const std::size_t clicks = Clicks();
        const std::size_t lines = engine::Debug::Captured().size();
        Call("MainMenuHandler", c.operation);
        EXPECT_EQ(Clicks(), clicks + (c.click ? 1 : 0)) << c.operation;
        EXPECT_EQ(LinesSince(lines), c.lines) << c.operation;
    }
}

TEST_F(MainMenuTest, BackdropScrollsSidewaysWithTime) {
    StartGameToMainMenu();
    auto* backdrop = engine::GameObject::Find("BackgroundPattern");
    ASSERT_NE(backdrop, nullptr);
    const auto* scroll = backdrop->GetComponent<Scroll>();
    ASSERT_NE(scroll, nullptr);
    app_.Seconds(2);
    const auto& material = backdrop->GetComponent<engine::Graphic>()->material;
    ASSERT_NE(material, nullptr);
    // The offset is speed times total time, not a sum of small steps, so it can be compared
    // exactly at any frame. The speed is read from the component, and the last check makes sure it
    // is above zero.
    EXPECT_FLOAT_EQ(material->mainTextureOffset.x, scroll->speed * engine::Time::time());
    EXPECT_EQ(material->mainTextureOffset.y, 0.0f);
    EXPECT_GT(material->mainTextureOffset.x, 0.0f);
}

TEST_F(MainMenuTest, PulsingButtonGrowsInTenthsAndSnapsBack) {
    StartGameToMainMenu();
    auto* pulse = engine::GameObject::Find("PlayPulse");
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->transform.localScale.x, 1.0f);
    // Picks the pulse's own lines out of everything logged since the start, so lines from other
    // parts of the menu do not disturb the counts.
    auto pulseLines = [] {
        std::vector<std::string> lines;
        for (auto& line : LinesSince(0))
            if (line.rfind("Scale", 0) == 0) lines.push_back(line);
        return lines;
    };
    // The first step comes one second after the start: nothing at 0.95 s, one step at 1.0 s. The
    // log shows the scale before the step, so going from 1 to 1.1 writes "Scale ++1" and the next
    // step writes "Scale ++1.1".
    app_.Seconds(0.95);
    EXPECT_TRUE(pulseLines().empty());
    app_.Seconds(0.05);
    EXPECT_NEAR(pulse->transform.localScale.x, 1.1f, 1e-4);
    EXPECT_EQ(pulseLines(), std::vector<std::string>{"Scale ++1"});

    // Over two cycles the scale climbs in steps of 0.1 and falls back to 1.0 only at the top.
    float previous = pulse->transform.localScale.x;
    int snaps = 0;
    for (int frame = 0; frame < 120; ++frame) {
        app_.Frames(1);
        const float scale = pulse->transform.localScale.x;
        // A drop in scale marks the end of a cycle. It may happen only from near the top and must
        // land on exactly 1.0. The limits 1.79 and 1.91 leave room for the rounding that builds up
        // when 0.1 is added again and again.
        if (scale < previous) {
            ++snaps;
            EXPECT_GE(previous, 1.79f);
            EXPECT_EQ(scale, 1.0f);
        }
        EXPECT_LE(scale, 1.91f);
        previous = scale;
    }
    EXPECT_EQ(snaps, 2);
    const auto lines = pulseLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Scale --"), 2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Scale ++1.1");
    // Hiding the title panel must not stop the pulse.
    Call("MainMenuHandler", "CallSettingPanel");
    const float hidden = pulse->transform.localScale.x;
    app_.Seconds(0.25);
    EXPECT_NE(pulse->transform.localScale.x, hidden);
}

}  // namespace
