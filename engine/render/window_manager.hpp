// What the desktop does with a window's requests. On a bare X server (no window manager, as
// under Xvfb) a full-screen request changes nothing on screen while SDL reports the window
// at the display's size, so the window covers the display itself instead.
#pragma once

struct SDL_Window;

namespace engine::render {

// Whether a window manager carries out `window`'s full-screen request. True off X11, where
// the compositor always does.
bool WindowManagerDoesFullScreen(SDL_Window* window);

}  // namespace engine::render
