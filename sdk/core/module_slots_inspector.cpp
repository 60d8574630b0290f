/*
 * Registers one inspector entry per module slot on the manager. The callbacks ask the slots'
 * static functions each time they run, so a value shown is the one of that moment and not of
 * registration.
 */
#include "sdk/core/module_slots_inspector.hpp"

#include "engine/core/inspector.hpp"
#include "sdk/core/authentication_core.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/remote/remote_content_core.hpp"

namespace Tarvo {
namespace {

std::string Flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// The logout callback keeps a reference to the manager, so the manager has to live as long as its
// entry can be used.
void RegisterModuleSlotsWithInspector(TarvoManager& manager) {
    using Core::Modules::Authentication_Core;
    using Core::Modules::RemoteContent_Core;
    // The manager hosts the sign-out so it outlives the scene that asked for it.
    engine::Inspector::Register(manager, "Authentication_Core")
        .Field("IsLoggedIn", "Whether a player is logged in", [] { return Flag(Authentication_Core::IsLoggedIn()); })
        .Operation("Logout", "Logs the player out",
                   [&manager] { manager.StartRoutine(Authentication_Core::Logout()); });
    engine::Inspector::Register(manager, "RemoteContent_Core")
        .Field("IsEnabled", "Whether the remote content module runs",
               [] { return Flag(RemoteContent_Core::IsEnabled()); });
}

}  // namespace Tarvo
