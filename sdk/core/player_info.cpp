/*
 * Keeps a launch counter and three launch times, stored as ticks, in the preference store.
 * UpdateData moves the times along: the stored current time becomes the last one and now becomes
 * the current one. Until it has run, the getters still give what the previous run stored.
 */
#include "sdk/core/player_info.hpp"

#include <limits>

#include "engine/core/app_state.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "sdk/utils/player_prefs_x.hpp"

namespace Tarvo::Core {

using Utils::DateTime;
using Utils::PlayerPrefsX;

namespace {
struct LaunchRecordState {
    bool updated = false;
};
}  // namespace

std::int32_t PlayerInfo::LaunchCount() { return engine::PlayerPrefs::GetInt(key_LaunchCount, 0); }

DateTime PlayerInfo::FirstLaunch() { return DateTime::FromTicks(PlayerPrefsX::GetLong(key_FirstLaunchTime)); }
DateTime PlayerInfo::LastLaunch() { return DateTime::FromTicks(PlayerPrefsX::GetLong(key_LastLaunchTime)); }
DateTime PlayerInfo::CurrentLaunch() { return DateTime::FromTicks(PlayerPrefsX::GetLong(key_CurrentLaunchTime)); }

void PlayerInfo::UpdateData() {
    bool& updated = engine::AppState<LaunchRecordState>().updated;
    if (updated) return;
    engine::Guarded([] {
        const DateTime now = DateTime::Now();
        const std::int32_t count = LaunchCount();
        // On the first launch the current time is seeded with now, so first, last and current all
        // end up equal.
        if (count == 0) {
            PlayerPrefsX::SetLong(key_FirstLaunchTime, now.Ticks);
            PlayerPrefsX::SetLong(key_CurrentLaunchTime, now.Ticks);
        }
        // Saturates instead of wrapping to a negative count.
        engine::PlayerPrefs::SetInt(key_LaunchCount,
                                    count < std::numeric_limits<std::int32_t>::max() ? count + 1 : count);
        // Read before the key is overwritten below, or the time of the previous launch would be
        // lost.
        const DateTime previous = PlayerPrefsX::GetDateTime(key_CurrentLaunchTime, now);
        PlayerPrefsX::SetLong(key_LastLaunchTime, previous.Ticks);
        PlayerPrefsX::SetLong(key_CurrentLaunchTime, now.Ticks);
        // Made durable by the writer thread: the first frame does not wait for the disk.
        engine::PlayerPrefs::SaveInBackground();
    });
    // Set even when the guarded block failed: a second try could count the same launch twice.
    updated = true;
}

}  // namespace Tarvo::Core
