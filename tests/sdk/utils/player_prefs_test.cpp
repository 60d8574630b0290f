/*
 * Covers two layers over the engine's PlayerPrefs, which here holds 32-bit integers: the static
 * PlayerPrefsX and the single PlayerPrefsData instance. Both store a 64-bit value as two entries,
 * the key with "_lowBits" and with "_highBits", and join them again on reading. Because of that
 * the plain key does not exist after SetLong, and HasKey reports false for it. The remaining
 * checks fix when a typed read returns the default.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/utils/player_prefs_data.hpp"
#include "sdk/utils/player_prefs_x.hpp"

using engine::PlayerPrefs;
using Tarvo::Core::DataManagement::PlayerPrefsData;
using Tarvo::Core::Utils::DateTime;
using Tarvo::Core::Utils::PlayerPrefsX;

namespace {
// Low half 5, high half 1. If the high half were lost, the value would read back as a plausible 5.
constexpr std::int64_t kTwoPow32Plus5 = (std::int64_t{1} << 32) + 5;
}

TEST(PlayerPrefsX, SplitsSixtyFourBitValuesIntoTwoEntries) {
    engine::testing::TestApp app;
    struct Case {
        std::int64_t value;
        std::int32_t low, high;
    };
    // The low half is a bit pattern stored in a signed integer: 2^31 gives the smallest 32-bit
    // value with a high half of 0. Joining must not extend its sign, or 2^31 would come back
    // negative.
    const Case cases[] = {
        {kTwoPow32Plus5, 5, 1},
        {-1, -1, -1},
        {std::int64_t{1} << 31, std::numeric_limits<std::int32_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<std::int64_t>::max(), -1, std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PlayerPrefsX::SetLong("K", c.value);
        EXPECT_EQ(PlayerPrefs::GetInt("K_lowBits"), c.low);
        EXPECT_EQ(PlayerPrefs::GetInt("K_highBits"), c.high);
        // Nothing is stored under the key itself, so code that looks for "K" directly will not
        // find the value.
        EXPECT_FALSE(PlayerPrefs::HasKey("K"));
        EXPECT_EQ(PlayerPrefsX::GetLong("K"), c.value);
    }
}

TEST(PlayerPrefsX, MissingHalvesFallBack) {
    engine::testing::TestApp app;
    PlayerPrefs::SetInt("low_only_lowBits", 5);
    // The absent high half counts as 0, so the lone low half is returned as it is.
    EXPECT_EQ(PlayerPrefsX::GetLong("low_only"), 5);
    EXPECT_EQ(PlayerPrefsX::GetLong("absent"), 0);
    // With both halves absent the whole 64-bit default comes back, not just its low part.
    EXPECT_EQ(PlayerPrefsX::GetLong("absent", kTwoPow32Plus5), kTwoPow32Plus5);

    const DateTime when = DateTime::FromTicks(638'000'000'000'000'000);
    PlayerPrefsX::SetDateTime("when", when);
    EXPECT_EQ(PlayerPrefsX::GetDateTime("when", DateTime::MinValue()), when);
    EXPECT_EQ(PlayerPrefsX::GetDateTime("never", when), when);
}

TEST(PlayerPrefsData, SixtyFourBitEntriesAndTheirDefaults) {
    engine::testing::TestApp app;
    auto& prefs = PlayerPrefsData::Instance();
    prefs.SetLong("K", -5);
    EXPECT_EQ(prefs.GetLong("K", 0), -5);
    EXPECT_FALSE(prefs.HasKey("K"));
    // -5 has all its high bits set, hence -1, under the same suffix that PlayerPrefsX uses.
    EXPECT_EQ(PlayerPrefs::GetInt("K_highBits"), -1);
    // The full range survives instead of being cut to 32 bits.
    prefs.SetLong("big", kTwoPow32Plus5);
    EXPECT_EQ(prefs.GetLong("big", 0), kTwoPow32Plus5);
    EXPECT_EQ(prefs.GetLong("absent", kTwoPow32Plus5), kTwoPow32Plus5);
}

TEST(PlayerPrefsData, TypedReadsOverTheStore) {
    engine::testing::TestApp app;
    auto& prefs = PlayerPrefsData::Instance();
    EXPECT_EQ(&prefs, &PlayerPrefsData::Instance());
    prefs.SetInt("two", 2);
    prefs.SetInt("one", 1);
    // Being non-zero is not enough for true: with the same default, 2 reads as false and 1 as
    // true.
    EXPECT_FALSE(prefs.GetBool("two", false));
    EXPECT_TRUE(prefs.GetBool("one", false));
    EXPECT_TRUE(prefs.GetBool("absent", true));
    EXPECT_FALSE(prefs.GetBool("absent", false));

    // In binary this sum is not equal to 0.3 but slightly above it, so the exact comparison fails
    // if any digits are dropped when storing.
    prefs.SetDouble("double", 0.1 + 0.2);
    EXPECT_EQ(prefs.GetDouble("double", 0), 0.1 + 0.2);
    prefs.SetString("text", "not a number");
    // An entry that cannot be parsed as a number is treated like an absent one.
    EXPECT_EQ(prefs.GetDouble("text", 4.5), 4.5);
    EXPECT_EQ(prefs.GetDouble("absent", 4.5), 4.5);

    prefs.SetFloat("float", 2.5f);
    EXPECT_EQ(prefs.GetFloat("float", 0), 2.5f);
    EXPECT_EQ(prefs.GetString("absent", "fallback"), "fallback");

    prefs.SetJsonNode("json", nlohmann::json{{"a", 1}});
    EXPECT_EQ((*prefs.GetJsonNode("json", "null"))["a"], 1);
    EXPECT_EQ(*prefs.GetJsonNode("absent", "[true]"), nlohmann::json::parse("[true]"));
    // An integer entry is no string entry: the default is read.
    EXPECT_EQ(prefs.GetJsonNode("two", "[1]"), std::optional(nlohmann::json::parse("[1]")));
    // Unlike the integer entry above, this one holds a string, the "not a number" set earlier. It
    // is parsed, fails, and gives no value instead of the default.
    EXPECT_FALSE(prefs.GetJsonNode("text", "{}"));
}
