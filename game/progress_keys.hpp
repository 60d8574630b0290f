// The names the game's screens share: preference keys, scene names and sound cues. The
// store is the game's only memory; the screens reach it through game/progress.hpp.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Keys {
inline constexpr std::string_view SetIntroCounter = "SetIntroCounter";
inline constexpr std::string_view YouTubeLink = "YouTubeLink";
inline constexpr std::string_view SetMusicVolume = "SetMusicVolume";
inline constexpr std::string_view SetSoundVolume = "SetSoundVolume";
inline constexpr std::string_view SetVideoCounter = "SetVideoCounter";
inline constexpr std::string_view CarIndex = "CarIndex";
inline constexpr std::string_view CurrentLevel = "CurrentLevel";
inline constexpr std::string_view TotalUnlockLevels = "TotalUnlockLevels";
inline constexpr std::string_view YouTube = "YouTube";
inline constexpr std::string_view HelpPref = "HelpPref";
inline constexpr std::string_view RateCount = "RateCount";
inline constexpr std::string_view TotalCoins = "TotalCoins";
inline constexpr std::string_view SetPlayerPref = "SetPlayerPref";
inline constexpr std::string_view SerPlayerPref = "SerPlayerPref";
inline constexpr std::string_view RateUs = "RateUs";
inline constexpr std::string_view LevelSelectionVisit = "levelselection";
inline constexpr std::string_view ISFromLoadingPage = "ISFromLoadingPage";
inline constexpr std::string_view WatchVideoAndGetFighter = "WatchVideoAndGetFighter";
inline constexpr std::string_view Currency = "Currency";

// "Car0" ... "Car5": the video credits hero `index` still needs; 0 or less means owned.
inline std::string Car(int index) { return "Car" + std::to_string(index); }
}  // namespace Keys

namespace Scenes {
inline constexpr std::string_view Video = "Video";
inline constexpr std::string_view Intro = "Intro";
inline constexpr std::string_view MainMenu = "MainMenu";
inline constexpr std::string_view CharacterSelection = "CharacterSelectionNew";
inline constexpr std::string_view LevelSelection = "LevelSelection";
inline constexpr std::string_view Loading = "Loading";
inline constexpr std::string_view HighScore = "HighScore";
// "Level1" ... "Level25".
inline std::string Level(int number) { return "Level" + std::to_string(number); }
}  // namespace Scenes

namespace Cues {
inline constexpr std::string_view Music1 = "Music1";
inline constexpr std::string_view ButtonClick = "Button_Click";
inline constexpr std::string_view Horn = "Horn";
inline constexpr std::string_view LevelComplete = "levelComplete";
inline constexpr std::string_view ButtonStart = "ButtonStart";
}  // namespace Cues

inline constexpr int kHeroCount = 6;
// Video credits each hero starts with, as "Car0" to "Car5" (0 or less: owned).
inline constexpr std::array<int, kHeroCount> kStartingHeroCredits{0, 0, 5, 7, 9, 10};
inline constexpr int kLevelCount = 25;
