/*
 * Hides its object in Awake unless touch is already in use, and lets the window's first-touch
 * event bring it back.
 */
#include "game/touch_controls.hpp"

#include "engine/core/host_window.hpp"
#include "game/device_controls.hpp"
#include "platform/combat/ui_manager.hpp"

void TouchControlsShown::Awake() {
    if (ControlsOfDevice() == DeviceControls::Touch || engine::HostWindow::TouchSeen()) return;
    gameObject()->SetActive(false);
    touchToken_ = engine::HostWindow::firstTouch().Subscribe([this] {
        const auto* ui = combat::UIManager::Instance();
        if (ui && ui->IsMenuShown("HUD")) gameObject()->SetActive(true);
    });
}

void TouchControlsShown::OnDestroy() {
    // The handler captures this, so it must not outlive the component. A zero token means Awake
    // subscribed nothing.
    if (touchToken_) engine::HostWindow::firstTouch().Unsubscribe(touchToken_);
}
