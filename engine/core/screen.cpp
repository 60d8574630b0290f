/*
 * Keeps the display's size and sleep timeout as per-application state; the setters only store the
 * values they are given, and the getters read them back.
 */
#include "engine/core/screen.hpp"

#include "engine/core/app_state.hpp"

namespace engine {
namespace {

// Starting values, reported until a setter replaces them.
struct Display {
    int width = 1280;
    int height = 720;
    int sleepTimeout = SleepTimeout::SystemSetting;
};

Display& Current() { return AppState<Display>(); }

}  // namespace

int Screen::width() { return Current().width; }
int Screen::height() { return Current().height; }
void Screen::SetResolution(int width, int height) {
    Current().width = width;
    Current().height = height;
}
int Screen::sleepTimeout() { return Current().sleepTimeout; }
void Screen::SetSleepTimeout(int timeout) { Current().sleepTimeout = timeout; }

}  // namespace engine
