// The account module slot: signs the player in and out of an account service through a
// registered implementation and caches the player's identifier in the preference store.
// Without an implementation every entry point answers neutrally.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/routine.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class Authentication_Core : public Module {
public:
    // The preference key of the cached identifier; the backend requests send it.
    static constexpr std::string_view kUserIdKey = "user_id";

    // None until an implementation registers itself (or after it is destroyed).
    static Authentication_Core* Instance();
    static void SetInstance(Authentication_Core* instance);

    static bool IsLoggedIn();
    // Finishes when the implementation has signed the player in (at once without one).
    static engine::Routine Login();
    // Finishes when the implementation has signed the player out; the cached identifier is
    // removed whether or not there is an implementation.
    static engine::Routine Logout();
    // With `cached`, a non-empty identifier in the store answers without asking the
    // implementation. Otherwise the implementation's answer is cached and written to disk
    // at once; an answer of none or an empty text leaves the cache as it was.
    static std::optional<std::string> GetUserId(bool cached = false);

    // What an implementation provides; the entry points above are the usual way in.
    virtual bool isLoggedIn() = 0;
    virtual engine::Routine login() = 0;
    virtual engine::Routine logout() = 0;
    virtual std::optional<std::string> getUserId() = 0;
    virtual std::optional<std::string> getUserName() = 0;
    virtual std::optional<std::string> getUserEmail() = 0;
};

}  // namespace Tarvo::Core::Modules
