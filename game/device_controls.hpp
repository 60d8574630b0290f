// How a person drives the game on this device: touches on phones and tablets, a remote on
// TVs, a keyboard and mouse everywhere else.
#pragma once

enum class DeviceControls { Touch, Remote, Keyboard };

DeviceControls ControlsOfDevice();
