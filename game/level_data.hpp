// Authored data of the level flow, read from assets/levels/ when a screen is built: the
// coin rewards, which levels sit on which level-selection page, the loading tips, and the
// heroes as fighters (their fight templates).
#pragma once

#include <string>
#include <vector>

#include "platform/combat/level.hpp"

struct LevelFlowData {
    std::vector<int> RewardVal;           // at least three coin rewards
    std::vector<std::vector<int>> pages;  // six pages of level numbers
    std::vector<std::string> tips;
};

struct HeroFighter {
    std::string templateName;  // the resource the level's spawn point creates
    combat::HeroStats stats;
};

// The rewards, page count and level numbers are checked; what is broken is logged and
// replaced by the built-in values, so a level can always be chosen and always pays.
LevelFlowData LoadLevelFlowData();
// One fighter per hero, always; a broken entry is logged and gets the default fighter.
std::vector<HeroFighter> LoadHeroFighters();
// Registers every hero's fight template (and its sprites) once per application.
void RegisterHeroFighters();
// The spawn point's SuperHero list: template names, hero by hero.
std::vector<std::string> HeroTemplateNames();
