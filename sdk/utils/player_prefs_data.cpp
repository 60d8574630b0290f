/*
 * Maps the key-value interface onto the engine's preference store, keeping no values of its own.
 * Integers, floats and strings go straight to the store, 64-bit integers go through PlayerPrefsX,
 * and doubles and JSON travel as strings. The shared instance is tracked per application:
 * constructing an object publishes it, and destroying it withdraws it if it is still the published
 * one.
 */
#include "sdk/utils/player_prefs_data.hpp"

#include <memory>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/prefs/preference_store.hpp"
#include "sdk/utils/invariant_text.hpp"
#include "sdk/utils/json_text.hpp"
#include "sdk/utils/player_prefs_x.hpp"

namespace Tarvo::Core::DataManagement {

using engine::PlayerPrefs;
using Utils::PlayerPrefsX;

// instance is the published object, whoever owns it; made owns only an object created by Instance.
// The two can differ when another object is constructed later.
struct PlayerPrefsData::SharedState {
    PlayerPrefsData* instance = nullptr;
    std::unique_ptr<PlayerPrefsData> made;
};

PlayerPrefsData::SharedState& PlayerPrefsData::State() { return engine::AppState<SharedState>(); }

PlayerPrefsData::PlayerPrefsData() { State().instance = this; }

PlayerPrefsData::~PlayerPrefsData() {
    // One kept beyond its application has nothing left to unpublish.
    if (!engine::Application::Current()) return;
    // Only the published object clears the pointer. An older one destroyed after a newer was
    // constructed must leave the newer in place.
    if (auto& state = State(); state.instance == this) state.instance = nullptr;
}

PlayerPrefsData& PlayerPrefsData::Instance() {
    auto& state = State();
    // The constructor sets state.instance, so the pointer is valid by the return below. Assigning
    // made may destroy an earlier object, but by then the new one is published and the destructor
    // leaves it alone.
    if (!state.instance) state.made = std::make_unique<PlayerPrefsData>();
    return *state.instance;
}

bool PlayerPrefsData::HasKey(std::string_view key) const { return PlayerPrefs::HasKey(key); }

bool PlayerPrefsData::GetBool(std::string_view key, bool defValue) const {
    // The default is passed as 1 or 0 so that the comparison gives it back for an absent key. A
    // stored 2 reads as false whatever the default.
    return PlayerPrefs::GetInt(key, defValue ? 1 : 0) == 1;
}

std::int32_t PlayerPrefsData::GetInt(std::string_view key, std::int32_t defValue) const {
    return PlayerPrefs::GetInt(key, defValue);
}

std::int64_t PlayerPrefsData::GetLong(std::string_view key, std::int64_t defValue) const {
    return PlayerPrefsX::GetLong(key, defValue);
}

float PlayerPrefsData::GetFloat(std::string_view key, float defValue) const {
    return PlayerPrefs::GetFloat(key, defValue);
}

double PlayerPrefsData::GetDouble(std::string_view key, double defValue) const {
    // The default is applied after parsing, so it also replaces text that is not a number.
    return Utils::InvariantText::ParseDouble(PlayerPrefs::GetString(key)).value_or(defValue);
}

std::string PlayerPrefsData::GetString(std::string_view key, std::string_view defValue) const {
    return PlayerPrefs::GetString(key, defValue);
}

std::optional<nlohmann::json> PlayerPrefsData::GetJsonNode(std::string_view key, std::string_view defValue) const {
    // An entry of another type is no string entry, so it reads as absent too.
    return Utils::ParseJsonText(PlayerPrefs::GetString(key, defValue), key);
}

void PlayerPrefsData::SetInt(std::string_view key, std::int32_t value) { PlayerPrefs::SetInt(key, value); }
void PlayerPrefsData::SetLong(std::string_view key, std::int64_t value) { PlayerPrefsX::SetLong(key, value); }
void PlayerPrefsData::SetFloat(std::string_view key, float value) { PlayerPrefs::SetFloat(key, value); }

void PlayerPrefsData::SetDouble(std::string_view key, double value) {
    // Stored as text because a float entry would lose precision; the shortest round-trip form
    // reads back as the same double.
    PlayerPrefs::SetString(key, Utils::InvariantText::FormatDouble(value));
}

void PlayerPrefsData::SetString(std::string_view key, std::string_view value) { PlayerPrefs::SetString(key, value); }

void PlayerPrefsData::SetJsonNode(std::string_view key, const nlohmann::json& node) {
    // GetString on the same key returns this serialized text. dump throws on strings that are not
    // valid UTF-8, and it runs before SetString, so the old entry then stays.
    PlayerPrefs::SetString(key, node.dump());
}

}  // namespace Tarvo::Core::DataManagement
