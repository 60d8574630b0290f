// The player's progress, read and written by name: every screen goes through here rather
// than to the preference store, so each stored key keeps one type, one default and one rule
// for the values it may take.
#pragma once

#include <string>
#include <string_view>

namespace Progress {

// Coins: a balance grows only up to the largest storable value instead of wrapping.
int Coins();
void SetCoins(int balance);
// Returns the new balance.
int AddCoins(int amount);

// The promoted game's currency, saturating like coins.
void AddCurrency(int amount);

// The level being played (1 to 25) and how many are unlocked.
int CurrentLevel();
void SetCurrentLevel(int level);
int UnlockedLevels();
void SetUnlockedLevels(int count);
void UnlockNextLevel();
// The first unlocked level counts as one even when nothing is stored yet.
void EnsureFirstLevelUnlocked();
void MarkLevelSelectionVisited();

// The chosen hero and the video credits each hero still needs (0 or less: owned).
int SelectedHero();
void SelectHero(int hero);
int HeroCredits(int hero);
void SetHeroCredits(int hero, int credits);
void SpendHeroCredit(int hero);
void ClearVideoFighterOffer();

// The video channel page, and whether the player has visited it for hero 1.
std::string ChannelLink();
void SetChannelLink(std::string_view address);
bool ChannelVisited();
void SetChannelVisited(bool visited);

// A fresh installation is one whose first screen has never stored its defaults.
bool IsFreshInstallation();
void SetUpFreshInstallation(std::string_view channelLink);
// Each stores its defaults once, the first time a screen asks.
void SetUpHeroCredits();
void SetUpStartingCoins();
void SetUpRatePrompt();

// The rate prompt: levels completed toward it, and the prompt's own count (capped at 50).
int RateCount();
void SetRateCount(int count);
void CountLevelTowardRating();
int RateUs();
void SetRateUs(int count);
void CountRateUs();

// Volumes from 0 to 1; a missing or unreadable one is 1.
float MusicVolume();
float SoundVolume();
void SetMusicVolume(float volume);
void SetSoundVolume(float volume);

void SetFromLoadingPage(bool fromLoadingPage);

}  // namespace Progress
