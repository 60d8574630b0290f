/*
 * Builds the full-screen canvas of one advert and takes it through two phases. Build creates every
 * widget up front, with the close button hidden, and keeps references to those that change later.
 * ShowProgress updates the countdown and the bar while time runs; ShowEnded then writes the
 * outcome and reveals the button. The card keeps no clock and does not close itself: the caller
 * supplies the times, and a press or Escape just runs its onClose.
 */
#include "platform/chartboost/ad_card.hpp"

#include <cmath>
#include <limits>

#include "engine/ui/selectable.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"

namespace platform::chartboost {
namespace {

namespace ui = engine::ui;

// Above every canvas the game or the SDK makes.
constexpr int kCardSortingOrder = std::numeric_limits<short>::max();
constexpr engine::Color kBackdrop{0.03f, 0.04f, 0.08f, 0.97f};
constexpr engine::Color kPanel{0.12f, 0.16f, 0.28f, 1};
constexpr engine::Color kAccent{0.98f, 0.62f, 0.12f, 1};
constexpr engine::Color kMuted{0.75f, 0.8f, 0.9f, 1};

}  // namespace

AdCard* AdCard::Build(Kind kind, const std::string& location, std::function<void()> onClose) {
    const bool rewarded = kind == Kind::Rewarded;
    auto* root = ui::MakeCanvas("ChartboostAd", {1280, 720}, 0.5f, kCardSortingOrder);
    engine::GameObject::DontDestroyOnLoad(root);
    auto* card = root->AddComponent<AdCard>();
    card->kind_ = kind;

    auto* backdrop = ui::MakeImage(root, "Backdrop", ui::kCenter, {0, 0}, {0, 0}, kBackdrop);
    backdrop->gameObject()->GetComponent<engine::RectTransform>()->Stretch();
    auto* panel = ui::MakeImage(root, "Panel", ui::kCenter, {0, 0}, {960, 560}, kPanel)->gameObject();
    ui::MakeLabel(panel, "Tag", ui::kTopLeft, {110, -34}, {180, 40}, "<b>AD</b>  " + location, 22, kMuted,
                  engine::TextAnchor::MiddleLeft);
    ui::MakeLabel(panel, "Title", ui::kCenter, {0, 110}, {880, 90},
                  rewarded ? "<b>Rewarded video</b>" : "<b>Sponsored</b>", 64);
    ui::MakeLabel(panel, "Body", ui::kCenter, {0, 20}, {880, 60},
                  rewarded ? "A video from the advertising network" : "An advert from the advertising network", 30,
                  kMuted);
    card->countdown_.Reset(ui::MakeLabel(panel, "Countdown", ui::kTopRight, {-110, -34}, {200, 40}, "", 24, kMuted,
                                         engine::TextAnchor::MiddleRight));
    if (rewarded) {
        ui::MakeImage(panel, "Track", ui::kCenter, {0, -70}, {760, 18}, {0.25f, 0.3f, 0.45f, 1});
        auto* bar = ui::MakeImage(panel, "Progress", ui::kCenter, {0, -70}, {760, 18}, kAccent);
        bar->type = engine::Image::Type::Filled;
        bar->fillAmount = 0;
        card->progress_.Reset(bar);
    }
    card->outcome_.Reset(ui::MakeLabel(panel, "Outcome", ui::kCenter, {0, -140}, {880, 50},
                                       rewarded ? "Watch to the end to earn your reward" : "", 30, kAccent));
    // The callback is not moved here because the Escape handler below needs it too; only that last
    // use may move it.
    auto* close = ui::MakeButton(panel, "CloseButton", ui::kBottom, {0, 60}, {260, 70}, "Close", kAccent, onClose,
                                 32, {0.1f, 0.08f, 0.05f, 1});
    close->gameObject()->SetActive(false);
    card->close_.Reset(close);
    // Escape closes the advert as its button does, once the button shows.
    auto* modal = root->AddComponent<engine::ModalPanel>();
    modal->firstSelected.Reset(close->gameObject());
    // Holds a copy of the button's reference and looks it up on each call, so onClose does not run
    // while the button is hidden or once it is gone.
    modal->onBack = [close = card->close_, onClose = std::move(onClose)] {
        if (auto* button = close.Get(); button && button->gameObject()->activeSelf()) onClose();
    };
    return card;
}

void AdCard::ShowProgress(double elapsed, double length) {
    // Rounds up and stops at zero: of 5 seconds, 4.2 elapsed leaves 0.8 and reads 1, while 5.3
    // elapsed reads 0.
    const int seconds = static_cast<int>(std::ceil(std::max(0.0, length - elapsed)));
    auto* countdown = countdown_.Get();
    // The text is rebuilt only when the whole second changes. The field starts at -1, which the
    // clamped value can never be, so the first call always writes.
    if (countdown && seconds != shownSeconds_) {
        shownSeconds_ = seconds;
        countdown->text = (kind_ == Kind::Rewarded ? "Ends in " : "Close in ") + std::to_string(seconds) + " s";
    }
    // Build sets this reference for rewarded cards only. A zero length counts as full, which
    // avoids a division by zero.
    if (auto* bar = progress_.Get()) bar->fillAmount = length > 0 ? static_cast<float>(elapsed / length) : 1;
}

void AdCard::ShowEnded(const std::string& outcome) {
    if (auto* countdown = countdown_.Get()) countdown->text = "";
    if (auto* bar = progress_.Get()) bar->fillAmount = 1;
    if (auto* line = outcome_.Get()) line->text = outcome;
    if (auto* close = close_.Get()) close->gameObject()->SetActive(true);
}

// The card is a component of the canvas root, so this destroys the root and not just the panel.
void AdCard::Remove() { engine::GameObject::Destroy(gameObject()); }

}  // namespace platform::chartboost
