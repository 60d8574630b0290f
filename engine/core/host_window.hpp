// What the window on the host tells the game (focus, whether a person has touched the
// screen) and what the game asks of it (full screen). Without a window nothing reports:
// the application counts as focused, untouched and windowed, and a request is only kept.
#pragma once

#include "engine/core/event.hpp"

namespace engine {

class HostWindow {
public:
    // Whether a window shows the application (one a request to go full screen reaches).
    static bool IsOpen();
    static bool HasFocus();
    // Raised with the new focus whenever it changes, in the poll-input phase.
    static Event<bool>& focusChanged();
    // True once a finger has touched the window during this run.
    static bool TouchSeen();
    static Event<>& firstTouch();

    static bool FullScreen();
    // Kept, then applied by the window at its next poll.
    static void SetFullScreen(bool fullScreen);

    // For the window backend.
    static void ReportOpen(bool open);
    static void ReportFocus(bool focused);
    static void ReportTouch();
};

}  // namespace engine
