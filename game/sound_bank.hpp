// The game's sounds, made in code when the game starts: the music and cues its screens
// name, and the combat template's effects.
#pragma once

#include <map>
#include <string>

#include "engine/media/sound_output.hpp"

std::map<std::string, engine::AudioClip, std::less<>> MakeGameSounds();
