#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "game/progress.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

class ProgressTest : public GameTest {};

struct CounterCase {
    const char* what;
    std::string key;
    int stored;
    std::function<void()> change;
    int expected;
};

TEST_F(ProgressTest, CountersClampOrSaturateAtTheirLimits) {
    const CounterCase cases[] = {
        {"coins past the top", "TotalCoins", kMax - 10, [] { Progress::AddCoins(500); }, kMax},
        {"coins below the bottom", "TotalCoins", kMin + 10, [] { Progress::AddCoins(-500); }, kMin},
        {"coins in range", "TotalCoins", 1000, [] { Progress::AddCoins(500); }, 1500},
        {"currency past the top", "Currency", kMax - 1, [] { Progress::AddCurrency(5000); }, kMax},
        {"hero credit at the bottom", "Car2", kMin, [] { Progress::SpendHeroCredit(2); }, kMin},
        {"hero credit in range", "Car2", 5, [] { Progress::SpendHeroCredit(2); }, 4},
        {"unlocked levels at the top", "TotalUnlockLevels", kMax, [] { Progress::UnlockNextLevel(); }, kMax},
        {"rating count at the top", "RateCount", kMax, [] { Progress::CountLevelTowardRating(); }, kMax},
        {"rate prompt below its cap", "RateUs", 49, [] { Progress::CountRateUs(); }, 50},
        {"rate prompt at its cap", "RateUs", 50, [] { Progress::CountRateUs(); }, 50},
        {"rate prompt past its cap", "RateUs", kMax, [] { Progress::CountRateUs(); }, kMax},
    };
    for (const auto& c : cases) {
        engine::PlayerPrefs::SetInt(c.key, c.stored);
        c.change();
        EXPECT_EQ(Pref(c.key), c.expected) << c.what;
    }
}

TEST_F(ProgressTest, VolumesAreStoredAndReadBetweenZeroAndOne) {
    const struct {
        float stored;
        float read;
    } cases[] = {{0.4f, 0.4f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 1.0f}};
    for (const auto& c : cases) {
        engine::PlayerPrefs::SetFloat("SetMusicVolume", c.stored);
        EXPECT_EQ(Progress::MusicVolume(), c.read) << "stored " << c.stored;
        Progress::SetSoundVolume(c.stored);
        if (!std::isnan(c.stored)) {
            EXPECT_EQ(engine::PlayerPrefs::GetFloat("SetSoundVolume"), c.read) << "set " << c.stored;
        }
    }
    engine::PlayerPrefs::DeleteKey("SetMusicVolume");
    EXPECT_EQ(Progress::MusicVolume(), 1.0f);
}

TEST_F(ProgressTest, EachFirstRunSetupStoresItsDefaultsOnlyOnce) {
    Progress::SetUpStartingCoins();
    EXPECT_EQ(Progress::Coins(), 1000);
    Progress::SetCoins(7);
    Progress::SetUpStartingCoins();
    EXPECT_EQ(Progress::Coins(), 7);

    Progress::SetUpHeroCredits();
    EXPECT_EQ(Progress::HeroCredits(5), 10);
    Progress::SpendHeroCredit(5);
    Progress::SetUpHeroCredits();
    EXPECT_EQ(Progress::HeroCredits(5), 9);
}

}  // namespace
