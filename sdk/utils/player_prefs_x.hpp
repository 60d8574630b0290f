// 64-bit integers and date-times over the engine's preference store, which holds only 32-bit
// values: a value under KEY is kept as KEY_lowBits (bits 0-31) and KEY_highBits (bits 32-63).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/utils/date_time.hpp"

namespace Tarvo::Core::Utils {

class PlayerPrefsX {
public:
    static constexpr std::string_view kLowBitsSuffix = "_lowBits";
    static constexpr std::string_view kHighBitsSuffix = "_highBits";

    // Each absent half falls back to the matching half of `defaultValue`.
    static std::int64_t GetLong(std::string_view key, std::int64_t defaultValue);
    // Absent halves read as 0.
    static std::int64_t GetLong(std::string_view key);
    static void SetLong(std::string_view key, std::int64_t value);

    static DateTime GetDateTime(std::string_view key, DateTime defaultValue);
    // Stores the tick count with SetLong.
    static void SetDateTime(std::string_view key, DateTime time);

    static std::string LowBitsKey(std::string_view key) { return std::string(key).append(kLowBitsSuffix); }
    static std::string HighBitsKey(std::string_view key) { return std::string(key).append(kHighBitsSuffix); }

private:
    static void SplitLong(std::int64_t input, std::int32_t& lowBits, std::int32_t& highBits);
};

}  // namespace Tarvo::Core::Utils
