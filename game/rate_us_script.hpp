// The rate-us prompt: shown after the first, second and fifth completed level until the
// player rates; any rating retires it for good.
#pragma once

#include <array>
#include <string>

#include "engine/core/behaviour.hpp"

class RateUsScript final : public engine::Behaviour {
    ENGINE_COMPONENT("RateUsScript")
public:
    engine::Ref<engine::GameObject> Star1;
    engine::Ref<engine::GameObject> Star2;
    engine::Ref<engine::GameObject> Star3;
    engine::Ref<engine::GameObject> Star4;
    engine::Ref<engine::GameObject> Star5;
    engine::Ref<engine::GameObject> ThanksText;
    engine::Ref<engine::GameObject> RateUsPanel;
    std::string gameStorePage;  // opened by a five-star rating

    void RateOneStar() { Rate(1); }
    void RateTwoStars() { Rate(2); }
    void RateThreeStars() { Rate(3); }
    void RateFourStars() { Rate(4); }
    void RateFiveStars();
    void BackButton();
    void CloseRateUsPanel();
    void RateGame();

protected:
    void Awake() override;
    void Start() override;

private:
    void Rate(int stars);
    void LightStars(int count);
    std::array<engine::Ref<engine::GameObject>, 5> Stars() const { return {Star1, Star2, Star3, Star4, Star5}; }
};
