/*
 * Loads the fight's tuning and turns a level number into a list of enemy waves. Get supplies the
 * loaded asset or the built-in defaults, Deserialize overwrites those defaults key by key, and
 * WavesForLevel computes from whatever values result.
 */
#include "platform/combat/combat_settings.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace combat {
namespace {
constexpr const char* kAssetPath = "combat/CombatSettings.json";
}

// A key that is absent keeps its default; a value of the wrong type throws from the JSON library.
void CombatSettings::Deserialize(const nlohmann::json& fields) {
    auto read = [&](const char* key, auto& value) {
        if (fields.contains(key)) value = fields.at(key).get<std::decay_t<decltype(value)>>();
    };
    read("timeScale", timeScale);
    read("baseWaves", baseWaves);
    read("levelsPerExtraWave", levelsPerExtraWave);
    read("maxWaves", maxWaves);
    read("baseEnemies", baseEnemies);
    read("enemiesPerLevel", enemiesPerLevel);
    read("maxEnemiesPerWave", maxEnemiesPerWave);
    read("enemyHealth", enemyHealth);
    read("enemyHealthPerLevel", enemyHealthPerLevel);
    read("enemyDamage", enemyDamage);
    read("enemyDamagePerLevel", enemyDamagePerLevel);
    read("bruteFromLevel", bruteFromLevel);
    read("levelsPerExtraBrute", levelsPerExtraBrute);
    read("bruteHealthFactor", bruteHealthFactor);
    read("bruteDamageFactor", bruteDamageFactor);
    read("startDelay", startDelay);
    read("waveDelay", waveDelay);
    read("spawnInterval", spawnInterval);
    read("menuDelay", menuDelay);
    // A negative scale would freeze every level; the engine clamps it, but say so here.
    if (timeScale < 0) throw std::invalid_argument("timeScale must not be negative");
}

// With the defaults, level 10 has n = 9 and so 4 waves of 3, 3, 4 and 4 enemies, with one brute in
// each of the last two, health 58 and damage 5.8.
std::vector<EnemyWave> CombatSettings::WavesForLevel(int level) const {
    const int n = std::max(1, level) - 1;
    // A step of 0 turns growth off instead of dividing by zero, and the inner max keeps the
    // clamp's upper bound from falling below 1.
    const int waves =
        std::clamp(baseWaves + (levelsPerExtraWave > 0 ? n / levelsPerExtraWave : 0), 1, std::max(1, maxWaves));
    std::vector<EnemyWave> result;
    for (int w = 0; w < waves; ++w) {
        EnemyWave wave;
        // Later waves of a level bring one more enemy every second wave.
        const int count =
            std::clamp(baseEnemies + static_cast<int>(std::floor(enemiesPerLevel * static_cast<float>(n))) + w / 2, 1,
                       std::max(1, maxEnemiesPerWave));
        int brutes = 0;
        if (level >= bruteFromLevel)
            brutes = 1 + (levelsPerExtraBrute > 0 ? (level - bruteFromLevel) / levelsPerExtraBrute : 0);
        // The last wave of a level is the toughest: brutes only join the second half.
        if (w < waves / 2) brutes = 0;
        // For any count of 1 or more this cap is at most the count, so thugs cannot go negative.
        wave.brutes = std::min(brutes, count / 2 + 1);
        wave.thugs = count - wave.brutes;
        wave.health = enemyHealth + enemyHealthPerLevel * static_cast<float>(n);
        wave.damage = enemyDamage + enemyDamagePerLevel * static_cast<float>(n);
        result.push_back(wave);
    }
    return result;
}

const CombatSettings& CombatSettings::Get() {
    static const CombatSettings fallback;
    // The type is registered before Load so that the asset can be created as CombatSettings; a
    // failed load or another type ends in the fallback.
    engine::ConfigAssets::RegisterType<CombatSettings>("CombatSettings");
    if (auto* asset = dynamic_cast<CombatSettings*>(engine::ConfigAssets::Load(kAssetPath))) return *asset;
    return fallback;
}

}  // namespace combat
