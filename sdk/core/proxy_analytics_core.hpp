// The proxy-network peer module slot: with the player's consent the device may serve as a
// peer of a proxy network. The rest of the SDK asks whether the player is an active peer,
// shows the consent dialog and opts the player out through the class-wide entry points,
// which route to the one registered implementation. Without one they answer neutrally.
#pragma once

#include <optional>
#include <string>

#include "engine/core/routine.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class ProxyAnalytics_Core : public Module {
public:
    ProxyAnalytics_Core() { isEnabled = true; }

    // None until an implementation registers itself (or after it is destroyed).
    static ProxyAnalytics_Core* Instance();
    static void SetInstance(ProxyAnalytics_Core* instance);

    // False without an implementation.
    static bool IsActivePeer();
    // Finishes when the implementation's consent dialog has closed; the please-wait overlay
    // covers it for at most 5 seconds. A text of none means the implementation's own.
    static engine::Routine ShowDialogBoxAsync(std::optional<std::string> agreeText = std::nullopt,
                                              std::optional<std::string> disagreeText = std::nullopt);
    // Finishes when the implementation has withdrawn the player from the network.
    static engine::Routine PeerOptOutAsync();

protected:
    virtual engine::Routine OnShowDialogboxAsync(const std::optional<std::string>& agreeText,
                                                 const std::optional<std::string>& disagreeText) = 0;
    virtual engine::Routine OnPeerOptOutAsync() = 0;
    virtual bool IsActivePeer_() = 0;
};

}  // namespace Tarvo::Core::Modules
