#include "sdk/core/authentication_core.hpp"

#include "engine/prefs/preference_store.hpp"
#include "sdk/core/module_slot.hpp"

namespace Tarvo::Core::Modules {
Authentication_Core* Authentication_Core::Instance() { return ModuleSlot<Authentication_Core>::Get(); }

void Authentication_Core::SetInstance(Authentication_Core* instance) { ModuleSlot<Authentication_Core>::Set(instance); }

bool Authentication_Core::IsLoggedIn() {
    auto* instance = Instance();
    return instance && instance->isLoggedIn();
}

engine::Routine Authentication_Core::Login() {
    if (auto* instance = Instance()) {
        auto signingIn = instance->login();
        co_yield signingIn;
    }
}

engine::Routine Authentication_Core::Logout() {
    if (auto* instance = Instance()) {
        auto signingOut = instance->logout();
        co_yield signingOut;
    }
    // Comes after the wait, so the identifier is still in the store while the implementation signs
    // out.
    engine::PlayerPrefs::DeleteKey(kUserIdKey);
}

std::optional<std::string> Authentication_Core::GetUserId(bool cached) {
    if (cached) {
        // An empty stored text counts as no identifier, and the implementation is asked instead.
        if (auto stored = engine::PlayerPrefs::GetString(kUserIdKey); !stored.empty()) return stored;
    }
    auto* instance = Instance();
    if (!instance) return std::nullopt;
    auto answer = instance->getUserId();
    // Writing nothing keeps the player's last known identity: an empty text would erase it.
    if (answer && !answer->empty()) {
        engine::PlayerPrefs::SetString(kUserIdKey, *answer);
        engine::PlayerPrefs::Save();
    }
    // Returned as it came: the caller may get none while an older identifier stays cached.
    return answer;
}

}  // namespace Tarvo::Core::Modules
