/*
 * Pulses a local scale between two values and starts such pulses by id, with the time kept in each
 * component and the list of requested ids kept in application state.
 */
#include "engine/media/tween.hpp"

#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {
struct TweenState {
    std::vector<std::string> history;
};

std::vector<std::string>& History() { return AppState<TweenState>().history; }
}  // namespace

void TweenAnimation::Play() {
    playing_ = true;
    elapsed_ = 0;
}

void TweenAnimation::Stop() {
    playing_ = false;
    gameObject()->transform.localScale = fromScale;
}

void TweenAnimation::Update() {
    if (!playing_ || duration <= 0) return;
    elapsed_ += Time::deltaTime();
    const float cycles = elapsed_ / duration;
    // One cycle covers a single leg, so a full loop takes two: with duration 0.5 and loops 1 it
    // stops once elapsed_ reaches 1.0, back at fromScale.
    if (loops >= 0 && cycles >= static_cast<float>(2 * loops)) {
        Stop();
        return;
    }
    const float t = math::PingPong(cycles, 1.0f);
    gameObject()->transform.localScale = Vector3::Lerp(fromScale, toScale, t);
}

int Tweens::Play(std::string_view id) {
    // Recorded before the world is looked up, so an id is listed even when no tween starts.
    History().emplace_back(id);
    auto* world = World::CurrentOrNull();
    if (!world) return 0;
    int started = 0;
    std::vector<TweenAnimation*> tweens;
    for (auto* root : world->Roots()) root->GetComponentsInChildren<TweenAnimation>(tweens);
    for (auto* tween : tweens)
        if (tween->id == id && tween->isActiveAndEnabled()) {
            tween->Play();
            ++started;
        }
    return started;
}

const std::vector<std::string>& Tweens::PlayedIds() { return History(); }
void Tweens::ClearHistory() { History().clear(); }

}  // namespace engine
