// The tween player: tweens defined on objects under an identifier and played by it. A
// scale tween pulses its object's local scale (yo-yo loops); plays are kept for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.hpp"

namespace engine {

class TweenAnimation final : public Behaviour {
    ENGINE_COMPONENT("TweenAnimation")
public:
    std::string id;
    Vector3 fromScale = Vector3::One();
    Vector3 toScale{1.15f, 1.15f, 1.15f};
    float duration = 0.5f;
    int loops = -1;  // -1: forever; each loop goes there and back
    bool playing() const { return playing_; }
    void Play();
    void Stop();

protected:
    void Update() override;

private:
    bool playing_ = false;
    float elapsed_ = 0;
};

class Tweens {
public:
    // Plays every live tween with this identifier; returns how many started.
    static int Play(std::string_view id);
    static const std::vector<std::string>& PlayedIds();
    static void ClearHistory();
};

}  // namespace engine
