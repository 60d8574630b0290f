#include "game/rate_us_script.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/front_end_data.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"

using engine::PlayerPrefs;

namespace {
// Level completions stop counting here, so a rated game never asks again.
constexpr int kRated = 50;
}  // namespace

void RateUsScript::Awake() {
    engine::Inspector::Register(*this)
        .Operation("RateOneStar", [this] { RateOneStar(); })
        .Operation("RateTwoStars", [this] { RateTwoStars(); })
        .Operation("RateThreeStars", [this] { RateThreeStars(); })
        .Operation("RateFourStars", [this] { RateFourStars(); })
        .Operation("RateFiveStars", [this] { RateFiveStars(); })
        .Operation("BackButton", [this] { BackButton(); })
        .Operation("CloseRateUsPanel", [this] { CloseRateUsPanel(); })
        .Operation("RateGame", [this] { RateGame(); })
        .Field("Star1", InspectedState(&Star1))
        .Field("Star2", InspectedState(&Star2))
        .Field("Star3", InspectedState(&Star3))
        .Field("Star4", InspectedState(&Star4))
        .Field("Star5", InspectedState(&Star5))
        .Field("ThanksText", InspectedState(&ThanksText))
        .Field("RateUsPanel", InspectedState(&RateUsPanel));
}

void RateUsScript::Start() {
    if (!PlayerPrefs::HasKey(Keys::SerPlayerPref)) {
        PlayerPrefs::SetInt(Keys::SerPlayerPref, 1);
        PlayerPrefs::SetInt(Keys::RateUs, 0);
    }
    const int count = PlayerPrefs::GetInt(Keys::RateUs);
    SetActive(RateUsPanel, count == 1 || count == 2 || count == 5);
    engine::Debug::LogDebug("Rate Us Count " + std::to_string(count));
    for (const auto& star : Stars()) SetActive(star, false);
}

// Only lights stars: a second, lower tap leaves the stars of the first one lit.
void RateUsScript::LightStars(int count) {
    const auto stars = Stars();
    for (int i = 0; i < count; ++i) SetActive(stars[static_cast<std::size_t>(i)], true);
}

void RateUsScript::Rate(int stars) {
    LightStars(stars);
    PlayerPrefs::SetInt(Keys::RateUs, kRated);
    SetActive(ThanksText, true);
    Invoke([this] { CloseRateUsPanel(); }, 2);
}

void RateUsScript::RateFiveStars() {
    LightStars(5);
    PlayerPrefs::SetInt(Keys::RateUs, kRated);
    SetActive(ThanksText, true);
    Invoke([this] { RateGame(); }, 1.5f);
}

void RateUsScript::BackButton() { SetActive(RateUsPanel, false); }

void RateUsScript::CloseRateUsPanel() { SetActive(RateUsPanel, false); }

void RateUsScript::RateGame() {
    SetActive(RateUsPanel, false);
    OpenAddress(gameStorePage, "the game's store page");
}
