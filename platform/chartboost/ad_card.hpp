// The full-screen card of a shown advert: drawn on a canvas above every other one, so it
// covers the game in the window and in screenshots, and a modal panel while it is up: it
// blocks clicks, holds the selection and takes Escape, so no key reaches the game below.
#pragma once

#include <functional>
#include <string>

#include "engine/core/behaviour.hpp"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace platform::chartboost {

class AdCard final : public engine::Behaviour {
    ENGINE_COMPONENT("ChartboostAdCard")
public:
    enum class Kind { Interstitial, Rewarded };

    // A new root object that survives scene changes; `onClose` runs when its close button is pressed.
    static AdCard* Build(Kind kind, const std::string& location, std::function<void()> onClose);

    // The countdown while the advert runs; `elapsed` of `length` seconds.
    void ShowProgress(double elapsed, double length);
    // The advert's time is up: the close button appears, with `outcome` as the last line.
    void ShowEnded(const std::string& outcome);
    // Takes the card off screen; its panel gives the selection back.
    void Remove();

private:
    Kind kind_ = Kind::Interstitial;
    int shownSeconds_ = -1;  // the countdown's last text, in whole seconds
    engine::Ref<engine::Text> countdown_;
    engine::Ref<engine::Text> outcome_;
    engine::Ref<engine::Image> progress_;
    engine::Ref<engine::Button> close_;
};

}  // namespace platform::chartboost
