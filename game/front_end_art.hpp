// Pictures the front end draws itself: the six hero showcases and HUD portraits, and the
// icons and backdrops of the menus. Registered as textures under the names the authored
// data and the screens use ("hero_showcase_0", "ui_coin", ...).
#pragma once

// Draws and registers every picture once per process; later calls do nothing.
void RegisterFrontEndArt();
