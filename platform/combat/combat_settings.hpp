// The template's settings asset (assets/combat/CombatSettings.json): the time scale a
// level starts with and the tuning that makes enemy waves grow with the level number.
#pragma once

#include <vector>

#include "engine/assets/config_asset.hpp"

namespace combat {

struct EnemyWave {
    int thugs = 0;
    int brutes = 0;
    float health = 30;  // of a thug; a brute has bruteHealthFactor times as much
    float damage = 5;   // of a thug's punch; kicks and brutes hit harder
    int Count() const { return thugs + brutes; }
};

class CombatSettings final : public engine::ConfigAsset {
public:
    std::string_view TypeName() const override { return "CombatSettings"; }

    float timeScale = 1;
    int baseWaves = 2;
    int levelsPerExtraWave = 4;
    int maxWaves = 6;
    int baseEnemies = 2;
    float enemiesPerLevel = 0.2f;
    int maxEnemiesPerWave = 7;
    float enemyHealth = 40;
    float enemyHealthPerLevel = 2.0f;
    float enemyDamage = 4;
    float enemyDamagePerLevel = 0.2f;
    int bruteFromLevel = 5;
    int levelsPerExtraBrute = 6;
    float bruteHealthFactor = 2.2f;
    float bruteDamageFactor = 1.5f;
    float startDelay = 1.0f;     // before the first wave
    float waveDelay = 1.5f;      // between waves
    float spawnInterval = 0.7f;  // between the enemies of one wave
    float menuDelay = 1.5f;      // from the end of the fight to its menu

    // The waves of level `level` (1 = the first); levels below 1 count as 1.
    std::vector<EnemyWave> WavesForLevel(int level) const;

    // The asset from assets/combat/CombatSettings.json, or the defaults above (with a
    // logged error) when it cannot be read.
    static const CombatSettings& Get();

protected:
    void Deserialize(const nlohmann::json& fields) override;
};

}  // namespace combat
