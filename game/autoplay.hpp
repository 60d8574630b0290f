// Autoplay: the game plays itself from the first screen, the way a player would. Each
// screen's buttons are pressed through the inspector after a short look at the screen,
// the autopilot fights the levels, and every scene change and level result is printed to
// standard output. The application quits after the given number of completed levels.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// Call once, after the game's content is registered and before the first scene loads.
void EnableAutoplay(int levels);
// Where the progress lines go (standard output unless changed; for tests).
void SetAutoplayOutput(std::ostream& out);
// Why the run stopped before its levels were complete ("Level13 lost 5 times in a row"),
// or none.
std::optional<std::string> AutoplayFailure();
