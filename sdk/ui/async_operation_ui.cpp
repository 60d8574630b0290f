/*
 * Builds and drives a single shared please-wait overlay around an operation that takes many
 * frames. Show stores the operation in both the overlay and the returned Wait, restarts the clock
 * and starts the dots. The caller steps the Wait, which goes through the overlay for as long as
 * both hold the same operation. When the operation ends, the overlay's limit drops to zero and the
 * next Update that finds time counted dismisses it; a time-out takes the same path but leaves the
 * operation running.
 */
#include "sdk/ui/async_operation_ui.hpp"

#include <array>
#include <cmath>
#include <string>

#include "engine/assets/resources.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "sdk/utils/easing_lerps.hpp"

namespace Tarvo::Core::UI {
namespace {

struct OverlayState {
    bool cacheUI = true;
    engine::Ref<AsyncOperationUI> ui;
};

OverlayState& Shared() { return engine::AppState<OverlayState>(); }

constexpr int kDotCount = 5;
constexpr int kDotTextureSize = 40;
constexpr const char* kDotTexture = "dot";

// A white disc with a soft edge, used when the build has no "dot" picture of its own.
std::shared_ptr<const engine::Texture> GeneratedDotTexture() {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = kDotTexture;
    texture->width = texture->height = kDotTextureSize;
    texture->pixels.resize(kDotTextureSize * kDotTextureSize);
    const float radius = kDotTextureSize / 2.0f;
    for (int y = 0; y < kDotTextureSize; ++y)
        for (int x = 0; x < kDotTextureSize; ++x) {
            // Measured from the pixel's centre to the disc's centre. With a radius of 20, pixel
            // (39, 20) lies about 19.51 away, so its coverage is 0.49 and its alpha 126; a corner
            // pixel at 27.6 clamps to 0.
            const float distance = std::hypot(x + 0.5f - radius, y + 0.5f - radius);
            const float coverage = engine::math::Clamp01(radius - distance);
            const auto alpha = static_cast<std::uint32_t>(std::lround(coverage * 255));
            // The colour stays white and the alpha sits in the lowest byte, so only the opacity
            // varies along the edge.
            texture->pixels[static_cast<std::size_t>(y * kDotTextureSize + x)] = 0xFFFFFF00u | alpha;
        }
    return texture;
}

std::shared_ptr<const engine::Texture> DotTexture() {
    if (auto texture = engine::Resources::LoadTexture(kDotTexture)) return texture;
    auto generated = GeneratedDotTexture();
    engine::Resources::RegisterTexture(generated);
    return generated;
}

}  // namespace

// ---- the caller's wait --------------------------------------------------------------------

AsyncOperationUI::Wait::Wait(std::shared_ptr<engine::IEnumerator> operation, AsyncOperationUI* overlay)
    : operation_(std::move(operation)), overlay_(overlay) {}

// A moved-from Wait holds no operation, so its destructor leaves the overlay alone.
AsyncOperationUI::Wait::~Wait() {
    // The overlay lets go of an operation that nobody waits on any more.
    if (auto* overlay = Stepper()) overlay->_operation.reset();
}

AsyncOperationUI* AsyncOperationUI::Wait::Stepper() const {
    auto* overlay = overlay_.Get();
    // Identity of the operation decides: once Show has given the overlay another one, an older
    // Wait no longer matches and steps its own directly. The test of operation_ keeps two empty
    // pointers from counting as a match.
    return overlay && operation_ && overlay->_operation == operation_ ? overlay : nullptr;
}

bool AsyncOperationUI::Wait::MoveNext() {
    // Stepping through the overlay lets it notice the end of the operation and expire its own
    // limit.
    if (auto* overlay = Stepper()) return overlay->MoveNext();
    return operation_ && operation_->MoveNext();
}

engine::Yield AsyncOperationUI::Wait::Current() const {
    if (auto* overlay = Stepper()) return overlay->Current();
    return operation_ ? operation_->Current() : engine::Yield{};
}

void AsyncOperationUI::Wait::Reset() {
    if (auto* overlay = Stepper())
        overlay->Reset();
    else if (operation_)
        operation_->Reset();
}

// ---- showing and dismissing ---------------------------------------------------------------

bool AsyncOperationUI::cacheUI() { return Shared().cacheUI; }
void AsyncOperationUI::SetCacheUI(bool cache) { Shared().cacheUI = cache; }
AsyncOperationUI* AsyncOperationUI::ui() { return Shared().ui.Get(); }

AsyncOperationUI::Wait AsyncOperationUI::Show(engine::Routine operation, engine::GameObject* parent, float timeLimit) {
    return Show(std::make_unique<engine::Routine>(std::move(operation)), parent, timeLimit);
}

AsyncOperationUI::Wait AsyncOperationUI::Show(std::unique_ptr<engine::IEnumerator> operation,
                                              engine::GameObject* parent, float timeLimit) {
    auto& shared = Shared().ui;
    // One on its way out (dismissed uncached, or its parent destroyed this frame) is gone.
    if (!shared || shared->gameObject()->IsDestroying()) shared.Reset(ConstructUI(parent));
    AsyncOperationUI* overlay = shared.Get();
    overlay->gameObject()->SetActive(true);
    std::shared_ptr<engine::IEnumerator> owned(std::move(operation));
    // Ownership is shared, so the operation outlives the overlay if that is destroyed while the
    // caller still waits.
    overlay->_operation = owned;
    // The limit and the count must be renewed before the animation starts, since its loop runs
    // only while the count is below the limit. A reused overlay may still carry a limit of 0 from
    // its last operation.
    overlay->_timeLimit = timeLimit;
    overlay->_timeCount = 0;
    // Stops the dots of an earlier Show, so that two animations never move the same dots.
    overlay->StopAllRoutines();
    overlay->StartRoutine(overlay->DotsAnimation());
    return Wait(std::move(owned), overlay);
}

void AsyncOperationUI::Dismiss() {
    auto& state = Shared();
    // With caching on, the shared overlay is hidden whichever instance was asked, and nothing
    // happens when there is none.
    if (state.cacheUI) {
        if (auto* shared = state.ui.Get()) {
            shared->StopAllRoutines();
            shared->gameObject()->SetActive(false);
        }
        return;
    }
    engine::GameObject::Destroy(gameObject());
    // The slot is cleared only if it still points here, so dismissing an older overlay does not
    // lose a newer one.
    if (state.ui.Get() == this) state.ui.Reset();
}

void AsyncOperationUI::Update() {
    _timeCount += engine::Time::unscaledDeltaTime();
    // The comparison is strict: with a limit of 5, a count of exactly 5 keeps the overlay for
    // another frame.
    if (_timeLimit < _timeCount) {
        engine::Debug::Log("Time's up");
        Dismiss();
    }
}

// ---- the step interface -------------------------------------------------------------------

bool AsyncOperationUI::MoveNext() {
    if (_operation && _operation->MoveNext()) return true;
    // Does not dismiss here, in the middle of the caller's step; the zero limit leaves that to
    // Update and also ends the dots' loop.
    _timeLimit = 0;
    return false;
}

engine::Yield AsyncOperationUI::Current() const { return _operation ? _operation->Current() : engine::Yield{}; }

void AsyncOperationUI::Reset() {
    _timeLimit = 0;
    if (_operation) _operation->Reset();
}

// ---- building -----------------------------------------------------------------------------

AsyncOperationUI* AsyncOperationUI::ConstructUI(engine::GameObject* parent) {
    auto* root = engine::GameObject::Create("AsyncOpUI", parent);
    root->transform.localScale = engine::Vector3::One();
    root->AddComponent<engine::RectTransform>()->Stretch();
    auto* overlay = root->AddComponent<AsyncOperationUI>();
    root->AddComponent<engine::Image>()->color = {0, 0, 0, 0.4f};

    auto* label = engine::GameObject::Create("Text", root);
    label->transform.localScale = engine::Vector3::One();
    label->AddComponent<engine::RectTransform>()->Stretch();
    auto* text = label->AddComponent<engine::Text>();
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->fontSize = 100;
    text->font = "Arial.ttf";
    text->richText = true;
    text->text = "<i>Please Wait...</i>";
    return overlay;
}

engine::RectTransform* AsyncOperationUI::GetDot(int index) {
    // The name serves as the key: a reused overlay finds its existing dots by it instead of
    // creating five more.
    const std::string name = "Dot " + std::to_string(index);
    if (auto* existing = gameObject()->FindChild(name))
        if (auto* layout = existing->GetComponent<engine::RectTransform>()) return layout;
    auto* dot = engine::GameObject::Create(name, gameObject());
    auto* layout = dot->AddComponent<engine::RectTransform>();
    dot->transform.localScale = engine::Vector3::One();
    auto* image = dot->AddComponent<engine::Image>();
    auto texture = DotTexture();
    // The size is read before the texture is moved into the sprite on the next line.
    const engine::Rect whole{0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)};
    image->sprite = engine::Sprite::Create(std::move(texture), whole, {0.5f, 0.5f});
    image->SetNativeSize();
    return layout;
}

engine::Routine AsyncOperationUI::DotsAnimation() {
    const engine::Vector2 position{0, -300};
    const engine::Vector2 area{600, 300};
    std::array<float, kDotCount> offsets{};
    std::array<engine::Ref<engine::RectTransform>, kDotCount> dots;
    float phase = 0;
    const float step = 1;
    for (int i = 0; i < kDotCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        dots[at] = GetDot(i);
        // Spreads the dots over the cycle: 0, 0.2, 0.4, 0.6 and 0.8, which makes the movement
        // travel along the row.
        offsets[at] = static_cast<float>(i) / kDotCount;
        // The area's left edge is -300 and the spacing 600 / 5 = 120, so the dots stand at -300,
        // -180, -60, 60 and 180.
        dots[at]->anchoredPosition = {area.x / kDotCount * static_cast<float>(i) + (position.x - area.x / 2), 0};
    }
    while (_timeCount < _timeLimit) {
        // The phase grows by one per unscaled second, so a dot goes there and back in two. The
        // easing's third argument is a change, not an end value: it runs from 150 by -150 to 0,
        // and with position.y added the height swings between -150 and -300.
        phase += step * engine::Time::unscaledDeltaTime();
        for (std::size_t i = 0; i < dots.size(); ++i)
            if (auto* dot = dots[i].Get())
                dot->anchoredPosition.y =
                    Utils::EasingLerps::EaseInOutSine(engine::math::PingPong(phase + offsets[i], 1), area.y / 2,
                                                      -area.y / 2, 1) +
                    position.y;
        co_yield nullptr;
    }
}

}  // namespace Tarvo::Core::UI
