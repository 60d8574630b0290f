// Scenes before a level: first screen, intro, main menu and hero selection.
#pragma once

void RegisterFrontEndScenes();
