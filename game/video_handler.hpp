// The first screen: prepares a fresh installation's progress, then hands over to the
// main menu once everything on the screen has started.
#pragma once

#include "engine/core/behaviour.hpp"

class VideoHandler final : public engine::Behaviour {
    ENGINE_COMPONENT("VideoHandler")
public:
    void LoadScene();

protected:
    void Awake() override;
    void Start() override;
};

// Writes the first-run defaults of every progress key unless they were written before.
void WriteFirstRunDefaults();
