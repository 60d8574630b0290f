#include "game/rate_us_script.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "game/front_end_data.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"

namespace {
// Level completions stop counting here, so a rated game never asks again.
constexpr int kRated = 50;
}  // namespace

void RateUsScript::Awake() {
    engine::Inspector::Register(*this)
        .Operation("RateOneStar", "Rates one star", [this] { RateOneStar(); })
        .Operation("RateTwoStars", "Rates two stars", [this] { RateTwoStars(); })
        .Operation("RateThreeStars", "Rates three stars", [this] { RateThreeStars(); })
        .Operation("RateFourStars", "Rates four stars", [this] { RateFourStars(); })
        .Operation("RateFiveStars", "Rates five stars, then opens the game's store page", [this] { RateFiveStars(); })
        .Operation("BackButton", "Closes the prompt without rating", [this] { BackButton(); })
        .Operation("CloseRateUsPanel", "Closes the prompt", [this] { CloseRateUsPanel(); })
        .Operation("RateGame", "Closes the prompt and opens the game's store page", [this] { RateGame(); })
        .Field("Star1", "Star 1", InspectedState(&Star1))
        .Field("Star2", "Star 2", InspectedState(&Star2))
        .Field("Star3", "Star 3", InspectedState(&Star3))
        .Field("Star4", "Star 4", InspectedState(&Star4))
        .Field("Star5", "Star 5", InspectedState(&Star5))
        .Field("ThanksText", "The thank-you line", InspectedState(&ThanksText))
        .Field("RateUsPanel", "The rate prompt", InspectedState(&RateUsPanel));
}

void RateUsScript::Start() {
    Progress::SetUpRatePrompt();
    const int count = Progress::RateUs();
    SetActive(RateUsPanel, count == 1 || count == 2 || count == 5);
    engine::Debug::LogDebug("Rate Us Count " + std::to_string(count));
    for (const auto& star : Stars()) SetActive(star, false);
}

// Only lights stars: a second, lower tap leaves the stars of the first one lit.
void RateUsScript::LightStars(int count) {
    // The count must not exceed the five entries, since the index is not checked. A count of 3
    // lights indexes 0 to 2.
    const auto stars = Stars();
    for (int i = 0; i < count; ++i) SetActive(stars[static_cast<std::size_t>(i)], true);
}

void RateUsScript::Rate(int stars) {
    LightStars(stars);
    Progress::SetRateUs(kRated);
    SetActive(ThanksText, true);
    Invoke([this] { CloseRateUsPanel(); }, 2);
}

void RateUsScript::RateFiveStars() {
    LightStars(5);
    Progress::SetRateUs(kRated);
    SetActive(ThanksText, true);
    Invoke([this] { RateGame(); }, 1.5f);
}

// Stores nothing, so the prompt returns on the next Start if the count is still 1, 2 or 5.
void RateUsScript::BackButton() { SetActive(RateUsPanel, false); }

void RateUsScript::CloseRateUsPanel() { SetActive(RateUsPanel, false); }

// Does not mark the game as rated; RateFiveStars has done that before this runs.
void RateUsScript::RateGame() {
    SetActive(RateUsPanel, false);
    OpenAddress(gameStorePage, "the game's store page");
}
