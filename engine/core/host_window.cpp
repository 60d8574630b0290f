/*
 * Keeps window reports and the game's full-screen request in one shared state record. The
 * backend's Report methods update it and raise events on changes, while the getters just read it.
 */
#include "engine/core/host_window.hpp"

#include "engine/core/app_state.hpp"

namespace engine {
namespace {
struct HostWindowState {
    bool open = false;
    bool focused = true;
    bool touched = false;
    bool fullScreen = false;
    Event<bool> focusChanged;
    Event<> firstTouch;
};
HostWindowState& State() { return AppState<HostWindowState>(); }
}  // namespace

bool HostWindow::IsOpen() { return State().open; }
bool HostWindow::HasFocus() { return State().focused; }
Event<bool>& HostWindow::focusChanged() { return State().focusChanged; }
bool HostWindow::TouchSeen() { return State().touched; }
Event<>& HostWindow::firstTouch() { return State().firstTouch; }
bool HostWindow::FullScreen() { return State().fullScreen; }
void HostWindow::SetFullScreen(bool fullScreen) { State().fullScreen = fullScreen; }

void HostWindow::ReportOpen(bool open) {
    auto& state = State();
    state.open = open;
    // Returns to the windowless default without raising focusChanged.
    if (!open) state.focused = true;
}

void HostWindow::ReportFocus(bool focused) {
    auto& state = State();
    if (state.focused == focused) return;
    // Stored before raising, so a handler that calls HasFocus sees the new value.
    state.focused = focused;
    state.focusChanged.Raise(focused);
}

void HostWindow::ReportTouch() {
    auto& state = State();
    // Nothing here resets the flag, so later touches raise no event.
    if (state.touched) return;
    state.touched = true;
    state.firstTouch.Raise();
}

}  // namespace engine
