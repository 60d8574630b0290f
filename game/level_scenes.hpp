// Scenes of the level flow: level selection, loading and the level scenes.
#pragma once

void RegisterLevelScenes();
