/*
 * Keeps 64-bit integers and date-times in a store of 32-bit integers by splitting each value into
 * two halves under two derived keys and joining them on reading. Date-times travel as their tick
 * count through the same integer functions, so they follow the same key and default rules.
 */
#include "sdk/utils/player_prefs_x.hpp"

#include "engine/prefs/preference_store.hpp"

namespace Tarvo::Core::Utils {
namespace {

// The low half is taken as unsigned so its sign bit does not spill into the high half.
std::int64_t Join(std::int32_t low, std::int32_t high) {
    // With low = -1 and high = 0 the result is 4294967295; a sign-extended low half would have
    // given -1.
    const auto bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(low));
    return static_cast<std::int64_t>(bits);
}

}  // namespace

void PlayerPrefsX::SplitLong(std::int64_t input, std::int32_t& lowBits, std::int32_t& highBits) {
    const auto bits = static_cast<std::uint64_t>(input);
    lowBits = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    highBits = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
}

std::int64_t PlayerPrefsX::GetLong(std::string_view key, std::int64_t defaultValue) {
    // The default is split exactly as a stored value is, so with both keys absent Join rebuilds
    // `defaultValue` unchanged.
    std::int32_t lowDefault = 0, highDefault = 0;
    SplitLong(defaultValue, lowDefault, highDefault);
    const std::int32_t low = engine::PlayerPrefs::GetInt(LowBitsKey(key), lowDefault);
    const std::int32_t high = engine::PlayerPrefs::GetInt(HighBitsKey(key), highDefault);
    return Join(low, high);
}

std::int64_t PlayerPrefsX::GetLong(std::string_view key) { return GetLong(key, 0); }

void PlayerPrefsX::SetLong(std::string_view key, std::int64_t value) {
    std::int32_t low = 0, high = 0;
    SplitLong(value, low, high);
    engine::PlayerPrefs::SetInt(LowBitsKey(key), low);
    engine::PlayerPrefs::SetInt(HighBitsKey(key), high);
}

DateTime PlayerPrefsX::GetDateTime(std::string_view key, DateTime defaultValue) {
    return DateTime::FromTicks(GetLong(key, defaultValue.Ticks));
}

void PlayerPrefsX::SetDateTime(std::string_view key, DateTime time) { SetLong(key, time.Ticks); }

}  // namespace Tarvo::Core::Utils
