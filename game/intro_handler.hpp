// The intro screen: the maker's card for three seconds, then the main menu.
#pragma once

#include "engine/core/behaviour.hpp"

class IntroHandler final : public engine::Behaviour {
    ENGINE_COMPONENT("IntroHandler")
public:
    void LateCall();

protected:
    void Awake() override;
    void Start() override;
};
