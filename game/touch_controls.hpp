// The fight's touch controls: shown from the start on touch devices, elsewhere only once
// the screen has been touched (and then only while the HUD is up).
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"

class TouchControlsShown final : public engine::Behaviour {
    ENGINE_COMPONENT("TouchControlsShown")
protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::SubscriptionToken touchToken_ = 0;
};
