#include "platform/combat/health.hpp"

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "platform/combat/global_player_data.hpp"

namespace combat {
namespace {
struct HealthState {
    engine::Event<engine::GameObject*, float> healthChange;
};
}  // namespace

engine::Event<engine::GameObject*, float>& HealthSystem::onHealthChange() {
    return engine::AppState<HealthState>().healthChange;
}

void HealthSystem::Start() { Announce(); }

void HealthSystem::Announce() { onHealthChange().Raise(gameObject(), Fraction()); }

void HealthSystem::Revive() {
    dead_ = false;
    currentHealth = maxHealth;
}

void HealthSystem::SubtractHealth(float damage) {
    if (invulnerable || dead_ || damage <= 0) return;
    SetHealth(currentHealth - damage);
}

void HealthSystem::SetHealth(float value) {
    if (dead_) return;
    currentHealth = std::clamp(value, 0.0f, maxHealth);
    onHealthChange().Raise(gameObject(), Fraction());
    if (currentHealth <= 0) {
        dead_ = true;
        onDeath.Raise();
    }
}

// Listening from waking to destruction, not only while shown: hiding the HUD at the fight's
// end then changes no subscriber list (which allocates).
void HealthBar::Awake() {
    token_ = HealthSystem::onHealthChange().Subscribe(
        [this](engine::GameObject* object, float fraction) { HealthChanged(object, fraction); });
}

void HealthBar::OnDestroy() { HealthSystem::onHealthChange().Unsubscribe(token_); }

void HealthBar::HealthChanged(engine::GameObject* object, float fraction) {
    if (!isActiveAndEnabled() || !isPlayerHealthBar || !object || object->tag != "Player") return;
    if (fill) fill->fillAmount = std::clamp(fraction, 0.0f, 1.0f);
    const int index = engine::PlayerPrefs::GetInt("CarIndex");
    // A stale or edited index keeps the label as it is rather than reading past the list.
    if (nameLabel && index >= 0 && index < static_cast<int>(PlayerNames.size()))
        nameLabel->text = PlayerNames[static_cast<std::size_t>(index)];
}

void HUDPortrait::Start() {
    if (image && GlobalPlayerData::PlayerHUDPortrait()) image->sprite = GlobalPlayerData::PlayerHUDPortrait();
}

}  // namespace combat
