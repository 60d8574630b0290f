/*
 * Picks the control scheme, testing television first so a TV that also counts as mobile gets
 * Remote.
 */
#include "game/device_controls.hpp"

#include "engine/core/application.hpp"

DeviceControls ControlsOfDevice() {
    if (engine::Application::device().television) return DeviceControls::Remote;
    if (engine::Application::isMobilePlatform()) return DeviceControls::Touch;
    return DeviceControls::Keyboard;
}
