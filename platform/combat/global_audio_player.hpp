// The template's sound effects, played by name. Effects go to the engine's sound manager
// when one exists; the last plays are kept so callers and tests can see what was asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace combat {

class GlobalAudioPlayer {
public:
    static void PlaySFX(std::string_view name);
    // The most recent effects, oldest first (a bounded window, not the whole run).
    static const std::vector<std::string>& History();
    static void ClearHistory();
};

}  // namespace combat
