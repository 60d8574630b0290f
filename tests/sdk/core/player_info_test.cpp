/*
 * Checks how PlayerInfo::UpdateData counts launches and moves the first, last and current launch
 * times in the preferences, both on an empty store and on one with a missing entry.
 */
#include "sdk/core/player_info.hpp"

#include <gtest/gtest.h>

#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/utils/player_prefs_x.hpp"

using Tarvo::Core::PlayerInfo;
using Tarvo::Core::Utils::DateTime;
using Tarvo::Core::Utils::PlayerPrefsX;

TEST(PlayerInfo, FreshInstallRecordsOneLaunchWithThreeEqualTimes) {
    engine::testing::TestApp app;
    EXPECT_EQ(PlayerInfo::LaunchCount(), 0);
    EXPECT_EQ(PlayerInfo::FirstLaunch(), DateTime::MinValue());
    // Taken before the update and compared for exact equality, which relies on the app's clock
    // standing still until it is stepped.
    const DateTime now = DateTime::Now();
    PlayerInfo::UpdateData();
    EXPECT_EQ(PlayerInfo::LaunchCount(), 1);
    EXPECT_EQ(PlayerInfo::FirstLaunch(), now);
    EXPECT_EQ(PlayerInfo::LastLaunch(), now);
    EXPECT_EQ(PlayerInfo::CurrentLaunch(), now);
    for (const char* key : {"tarvo_FirstLaunchTime", "tarvo_LastLaunchTime", "tarvo_CurrentLaunchTime"}) {
        EXPECT_TRUE(engine::PlayerPrefs::HasKey(PlayerPrefsX::LowBitsKey(key))) << key;
        EXPECT_TRUE(engine::PlayerPrefs::HasKey(PlayerPrefsX::HighBitsKey(key))) << key;
        // Each time is kept only as two halves under derived keys; nothing is stored under the
        // plain key itself.
        EXPECT_FALSE(engine::PlayerPrefs::HasKey(key)) << key;
    }

    // Once per process: a later call changes nothing.
    app.Seconds(2);
    PlayerInfo::UpdateData();
    EXPECT_EQ(PlayerInfo::LaunchCount(), 1);
    EXPECT_EQ(PlayerInfo::CurrentLaunch(), now);
}

TEST(PlayerInfo, LaterLaunchWithALostCurrentTimeUsesThisRunsTime) {
    engine::testing::TestApp app;
    // Stands for three earlier launches with a first time but no current time. There is nothing to
    // move to last, so this run's time is used there instead of the minimum date, while the first
    // time keeps its 1000 ticks.
    engine::PlayerPrefs::SetInt("tarvo_LaunchCount", 3);
    PlayerPrefsX::SetLong("tarvo_FirstLaunchTime", 1000);
    const DateTime now = DateTime::Now();
    PlayerInfo::UpdateData();
    EXPECT_EQ(PlayerInfo::LaunchCount(), 4);
    EXPECT_EQ(PlayerInfo::FirstLaunch().Ticks, 1000);
    EXPECT_EQ(PlayerInfo::LastLaunch(), now);
    EXPECT_EQ(PlayerInfo::CurrentLaunch(), now);
}
