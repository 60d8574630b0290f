#include "game/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/math.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/progress_keys.hpp"

using engine::PlayerPrefs;

namespace Progress {
namespace {

constexpr int kStartingCoins = 1000;
constexpr int kRateUsCap = 50;

int ClampedSum(int value, int amount) {
    const std::int64_t sum = static_cast<std::int64_t>(value) + amount;
    return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

float StoredVolume(std::string_view key) {
    if (!PlayerPrefs::HasKey(key)) return 1.0f;
    const float volume = PlayerPrefs::GetFloat(key);
    return std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}

void StoreStartingHeroCredits() {
    // Every hero, "Car5" included: without it the dearest hero would read 0 credits, and so
    // be owned for free.
    for (int hero = 0; hero < kHeroCount; ++hero)
        PlayerPrefs::SetInt(Keys::Car(hero), kStartingHeroCredits[static_cast<std::size_t>(hero)]);
}

}  // namespace

int Coins() { return PlayerPrefs::GetInt(Keys::TotalCoins); }
void SetCoins(int balance) { PlayerPrefs::SetInt(Keys::TotalCoins, balance); }

int AddCoins(int amount) {
    const int balance = ClampedSum(Coins(), amount);
    SetCoins(balance);
    return balance;
}

void AddCurrency(int amount) {
    PlayerPrefs::SetInt(Keys::Currency, ClampedSum(PlayerPrefs::GetInt(Keys::Currency), amount));
}

int CurrentLevel() { return PlayerPrefs::GetInt(Keys::CurrentLevel); }
void SetCurrentLevel(int level) { PlayerPrefs::SetInt(Keys::CurrentLevel, level); }
int UnlockedLevels() { return PlayerPrefs::GetInt(Keys::TotalUnlockLevels); }
void SetUnlockedLevels(int count) { PlayerPrefs::SetInt(Keys::TotalUnlockLevels, count); }
void UnlockNextLevel() { SetUnlockedLevels(engine::math::SaturatingAdd(UnlockedLevels(), 1)); }

void EnsureFirstLevelUnlocked() {
    if (UnlockedLevels() == 0) SetUnlockedLevels(1);
}

void MarkLevelSelectionVisited() { PlayerPrefs::SetInt(Keys::LevelSelectionVisit, 1); }

int SelectedHero() { return PlayerPrefs::GetInt(Keys::CarIndex); }
void SelectHero(int hero) { PlayerPrefs::SetInt(Keys::CarIndex, hero); }
int HeroCredits(int hero) { return PlayerPrefs::GetInt(Keys::Car(hero)); }
void SetHeroCredits(int hero, int credits) { PlayerPrefs::SetInt(Keys::Car(hero), credits); }
void SpendHeroCredit(int hero) { SetHeroCredits(hero, engine::math::SaturatingAdd(HeroCredits(hero), -1)); }
void ClearVideoFighterOffer() { PlayerPrefs::SetInt(Keys::WatchVideoAndGetFighter, 0); }

std::string ChannelLink() { return PlayerPrefs::GetString(Keys::YouTubeLink); }
void SetChannelLink(std::string_view address) { PlayerPrefs::SetString(Keys::YouTubeLink, address); }
bool ChannelVisited() { return PlayerPrefs::GetInt(Keys::YouTube) != 0; }
void SetChannelVisited(bool visited) { PlayerPrefs::SetInt(Keys::YouTube, visited ? 1 : 0); }

bool IsFreshInstallation() { return !PlayerPrefs::HasKey(Keys::SetIntroCounter); }

void SetUpFreshInstallation(std::string_view channelLink) {
    SetChannelLink(channelLink);
    PlayerPrefs::SetInt(Keys::SetIntroCounter, 0);
    PlayerPrefs::SetFloat(Keys::SetMusicVolume, 1.0f);
    PlayerPrefs::SetFloat(Keys::SetSoundVolume, 1.0f);
    PlayerPrefs::SetInt(Keys::SetVideoCounter, 1);
    StoreStartingHeroCredits();
    SelectHero(0);
    SetCurrentLevel(1);
    SetUnlockedLevels(1);
    SetChannelVisited(false);
    PlayerPrefs::SetInt(Keys::HelpPref, 0);
    SetRateCount(0);
}

void SetUpHeroCredits() {
    if (PlayerPrefs::HasKey(Keys::SetVideoCounter)) return;
    PlayerPrefs::SetInt(Keys::SetVideoCounter, 1);
    StoreStartingHeroCredits();
    SelectHero(0);
    SetChannelVisited(false);
}

void SetUpStartingCoins() {
    if (PlayerPrefs::HasKey(Keys::SetPlayerPref)) return;
    PlayerPrefs::SetInt(Keys::SetPlayerPref, 0);
    SetCoins(kStartingCoins);
}

void SetUpRatePrompt() {
    if (PlayerPrefs::HasKey(Keys::SerPlayerPref)) return;
    PlayerPrefs::SetInt(Keys::SerPlayerPref, 1);
    SetRateUs(0);
}

int RateCount() { return PlayerPrefs::GetInt(Keys::RateCount); }
void SetRateCount(int count) { PlayerPrefs::SetInt(Keys::RateCount, count); }
void CountLevelTowardRating() { SetRateCount(engine::math::SaturatingAdd(RateCount(), 1)); }
int RateUs() { return PlayerPrefs::GetInt(Keys::RateUs); }
void SetRateUs(int count) { PlayerPrefs::SetInt(Keys::RateUs, count); }

void CountRateUs() {
    const int count = RateUs();
    if (count < kRateUsCap) SetRateUs(count + 1);
}

float MusicVolume() { return StoredVolume(Keys::SetMusicVolume); }
float SoundVolume() { return StoredVolume(Keys::SetSoundVolume); }
void SetMusicVolume(float volume) { PlayerPrefs::SetFloat(Keys::SetMusicVolume, std::clamp(volume, 0.0f, 1.0f)); }
void SetSoundVolume(float volume) { PlayerPrefs::SetFloat(Keys::SetSoundVolume, std::clamp(volume, 0.0f, 1.0f)); }

void SetFromLoadingPage(bool fromLoadingPage) { PlayerPrefs::SetInt(Keys::ISFromLoadingPage, fromLoadingPage ? 1 : 0); }

}  // namespace Progress
