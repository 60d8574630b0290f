// The one on-screen word to the player that progress is not being saved this run (the store
// fell back to memory: a full disk, a read-only directory).
#pragma once

#include <string_view>

namespace engine {

// Shows a banner across the top of the screen over every scene for a few seconds; it never
// takes a click. Call once, after the first scene is loaded.
void ShowUnsavedProgressNotice(std::string_view reason);

}  // namespace engine
