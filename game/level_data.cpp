/*
 * Reads two JSON assets into the structures the screens and the fight use, starting from built-in
 * values and replacing just what passes its check. Level data is checked section by section and
 * hero data field by field, so one bad value does not throw away its good neighbours. The small
 * readers answer a bad value with an empty optional; their callers log the error and keep the
 * default. Heroes are then registered as fight templates under names made from their index, the
 * same names that the spawn list gets.
 */
#include "game/level_data.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "engine/assets/resources.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "game/game_data.hpp"
#include "game/progress_keys.hpp"

namespace {

constexpr int kPageCount = 6;
// A minimum, not an exact size: a longer reward list is accepted whole.
constexpr int kRewardCount = 3;

LevelFlowData Defaults() {
    LevelFlowData data;
    data.RewardVal = {150, 250, 500};
    data.pages.resize(kPageCount);
    // Fills pages in sevens: levels 1 to 7 on the first, 8 to 14 on the second, 15 to 21 on the
    // third and 22 to 25 on the fourth. The last two stay empty, which is valid.
    for (int level = 1; level <= kLevelCount; ++level)
        data.pages[static_cast<std::size_t>((level - 1) / 7)].push_back(level);
    return data;
}

// All or nothing: a single 2.5 or "3" rejects the whole list, so callers never see part of one. An
// empty array is a valid empty list, as a page without levels needs.
std::optional<std::vector<int>> Integers(const nlohmann::json& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<int> values;
    for (const auto& value : json) {
        if (!value.is_number_integer()) return std::nullopt;
        values.push_back(value.get<int>());
    }
    return values;
}

// Every level exactly once, on the six pages.
bool ValidPages(const std::vector<std::vector<int>>& pages) {
    if (pages.size() != kPageCount) return false;
    std::set<int> seen;
    for (const auto& page : pages)
        for (int level : page)
            if (level < 1 || level > kLevelCount || !seen.insert(level).second) return false;
    // Range and duplicates were ruled out in the loop, so a full count proves that no level is
    // missing. A set of 24 different levels gets through the loop and fails here.
    return static_cast<int>(seen.size()) == kLevelCount;
}

// "#rrggbb" as an opaque pixel colour.
std::optional<combat::art::Rgba> Colour(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto text = it->get<std::string>();
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    combat::art::Rgba value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up by four bits, so "#d83a2b" becomes 0xD83A2B.
        value = value << 4 | static_cast<combat::art::Rgba>(digit);
    }
    // Makes room for alpha in the lowest byte: 0xD83A2B becomes 0xD83A2BFF.
    return value << 8 | 0xFF;
}

// Zero, negative numbers, text and an absent key all give an empty result, so the caller's default
// stays.
std::optional<float> Positive(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number() || it->get<double>() <= 0) return std::nullopt;
    return it->get<float>();
}

HeroFighter DefaultFighter(int index) {
    HeroFighter fighter;
    fighter.templateName = "Hero" + std::to_string(index);
    return fighter;
}

HeroFighter ReadFighter(const nlohmann::json& json, int index) {
    const std::string where = "levels/heroes.json hero " + std::to_string(index);
    HeroFighter fighter = DefaultFighter(index);
    if (!json.is_object()) {
        engine::Debug::LogError(where + ": not an object, using the default fighter");
        return fighter;
    }
    // The template name is fixed by the hero's index, so two heroes can never share one.
    if (json.value("template", std::string()) != fighter.templateName)
        engine::Debug::LogError(where + ": \"template\" must be \"" + fighter.templateName + "\"");
    auto& look = fighter.stats.look;
    // Pairs each JSON key with the field it fills. The pointers lead into the local fighter, so a
    // good value lands there directly and a bad one leaves the default in place.
    const std::pair<const char*, combat::art::Rgba*> colours[] = {{"body", &look.body},
                                                                  {"trousers", &look.trousers},
                                                                  {"accent", &look.accent},
                                                                  {"skin", &look.skin},
                                                                  {"hair", &look.hair}};
    for (const auto& [key, target] : colours) {
        if (auto colour = Colour(json, key))
            *target = *colour;
        else
            engine::Debug::LogError(where + ": \"" + key + "\" must be a colour like \"#d83a2b\"");
    }
    const std::pair<const char*, float*> numbers[] = {{"health", &fighter.stats.health},
                                                      {"speed", &fighter.stats.moveSpeed},
                                                      {"punch", &fighter.stats.punchDamage},
                                                      {"kick", &fighter.stats.kickDamage}};
    for (const auto& [key, target] : numbers) {
        if (auto number = Positive(json, key))
            *target = *number;
        else
            engine::Debug::LogError(where + ": \"" + key + "\" must be a number above 0");
    }
    return fighter;
}

}  // namespace

LevelFlowData LoadLevelFlowData() {
    LevelFlowData data = Defaults();
    const auto& json = ReadGameAsset("levels/levels.json");
    if (!json) return data;
    // The key is looked up first because reading an absent key through [] on a constant json
    // object is undefined.
    const auto rewards = json->contains("RewardVal") ? Integers((*json)["RewardVal"]) : std::nullopt;
    if (rewards && rewards->size() >= kRewardCount &&
        std::all_of(rewards->begin(), rewards->end(), [](int reward) { return reward >= 0; }))
        data.RewardVal = *rewards;
    else
        engine::Debug::LogError("levels/levels.json: \"RewardVal\" needs at least three whole numbers from 0 up");

    // Pages are gathered apart from data and copied over once the full set has passed, so a broken
    // list cannot mix with the built-in pages.
    std::vector<std::vector<int>> pages;
    const auto pagesJson = json->find("pages");
    bool pagesRead = pagesJson != json->end() && pagesJson->is_array();
    if (pagesRead)
        for (const auto& page : *pagesJson) {
            auto levels = Integers(page);
            if (!levels) {
                pagesRead = false;
                break;
            }
            pages.push_back(*levels);
        }
    if (pagesRead && ValidPages(pages))
        data.pages = pages;
    else
        engine::Debug::LogError(
            "levels/levels.json: \"pages\" must be six lists holding every level from 1 to 25 once");

    // Tips are optional: entries that are not text are skipped without a log line, and an empty
    // list just means the loading screen shows no tip.
    if (const auto tips = json->find("tips"); tips != json->end() && tips->is_array())
        for (const auto& tip : *tips)
            if (tip.is_string()) data.tips.push_back(tip.get<std::string>());
    return data;
}

std::vector<HeroFighter> LoadHeroFighters() {
    std::vector<HeroFighter> fighters;
    const auto& json = ReadGameAsset("levels/heroes.json");
    const nlohmann::json* list = GameAssetList(json, "heroes", "levels/heroes.json");
    // Counts heroes, not file entries, so the position in the result is the hero index and surplus
    // entries are ignored.
    for (int hero = 0; hero < kHeroCount; ++hero) {
        if (list && static_cast<std::size_t>(hero) < list->size())
            fighters.push_back(ReadFighter((*list)[hero], hero));
        else {
            // Logged just when the list exists but is too short; without a list there is no line
            // per hero.
            if (list) engine::Debug::LogError("levels/heroes.json: no entry for hero " + std::to_string(hero));
            fighters.push_back(DefaultFighter(hero));
        }
    }
    return fighters;
}

void RegisterHeroFighters() {
    // "Hero0" stands for the whole set, since the loop below registers the heroes together.
    if (engine::Resources::HasTemplate("Hero0")) return;
    for (const auto& fighter : LoadHeroFighters()) combat::RegisterHeroTemplate(fighter.templateName, fighter.stats);
}

// These names must match those of DefaultFighter, because the spawn list and the registered
// templates meet by name alone.
std::vector<std::string> HeroTemplateNames() {
    std::vector<std::string> names;
    for (int hero = 0; hero < kHeroCount; ++hero) names.push_back("Hero" + std::to_string(hero));
    return names;
}
