/*
 * Animates menu objects from two independent clocks: the button pulse advances on a repeating
 * timer, while the backdrop offset is worked out from the engine time on each frame. The pulse
 * also needs its Update, which sets the flag that the timer step reads.
 */
#include "game/menu_effects.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "game/screen_refs.hpp"

void ButtonScale::Awake() {
    engine::Inspector::Register(*this)
        .Operation("CallScale", "One step of the pulsing button", [this] { CallScale(); })
        .Field("LevelBtn", "The pulsing button", InspectedState(&LevelBtn))
        .Field("isOnces", "Whether the button still grows", &isOnces)
        .Field("i", "The pulsing button's scale", &i);
}

// The first step comes after one second, later ones every tenth of a second.
void ButtonScale::Start() {
    InvokeRepeating([this] { CallScale(); }, 1, 0.1f);
}

void ButtonScale::Update() { isOnces = i < 1.8f; }

// From 1.0 the scale climbs by 0.1 a step to about 1.8, and the following step sets it back to
// 1.0. The flag is refreshed once a frame, so the direct test of the scale keeps growth bounded
// even if several steps run between two frames.
void ButtonScale::CallScale() {
    if (i <= 1.8f && isOnces) {
        // Formatted on the stack: this runs every tenth of a second.
        char line[48];
        const auto written = fmt::format_to_n(line, sizeof line, "Scale ++{}", i);
        // format_to_n reports the length the full text would need and adds no terminator, so the
        // length is passed along, capped at the buffer size.
        engine::Debug::LogDebug({line, std::min(written.size, sizeof line)});
        i += 0.1f;
    } else {
        engine::Debug::LogDebug("Scale --");
        i = 1.0f;
    }
    if (LevelBtn) LevelBtn->transform.localScale = {i, i, i};
}

void Scroll::Awake() {
    engine::Inspector::Register(*this).Field("speed", "The backdrop scroll in texture widths per second", &speed);
}

void Scroll::Update() {
    auto* graphic = gameObject()->GetComponent<engine::Graphic>();
    if (!graphic) return;
    // Each scrolling object gets its own material, so offsets never leak between objects.
    if (!graphic->material) graphic->material = std::make_shared<engine::Material>();
    // Derived from total time, not added up per frame, so the frame rate does not matter: speed
    // 0.5 after 3 seconds gives 1.5.
    graphic->material->mainTextureOffset = {speed * engine::Time::time(), 0};
}

void GameServiceMainMenu::Awake() {
    engine::Inspector::Register(*this)
        .Operation("ShowLeaderBoard", "Does nothing: no leaderboards", [this] { ShowLeaderBoard(); })
        .Operation("ShowAchievements", "Does nothing: no achievements", [this] { ShowAchievements(); })
        .Operation("UnlockAchievemnt", "Does nothing: no achievements", [this] { UnlockAchievemnt(); });
}
