// Registers the game's scenes and templates with the engine and names the first scene.
#pragma once

void RegisterGameContent();
const char* FirstSceneName();
