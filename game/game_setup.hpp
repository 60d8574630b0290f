// Registers the game's scenes and templates and the native library it ships with, and
// names the first scene.
#pragma once

void RegisterGameContent();
const char* FirstSceneName();
