#include "game/hero_presentation.hpp"

#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/game_input.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"

namespace {

// Holds what the three Instance() methods have found; FindLazily fills an entry on first use.
struct PresentationState {
    engine::Ref<TexChange> texChange;
    engine::Ref<TexChange1> texChange1;
    engine::Ref<CameraLerp> cameraLerp;
};

PresentationState& State() { return engine::AppState<PresentationState>(); }

// Searches while the remembered reference is empty and keeps the result, so later calls skip the
// search. If nothing is found the result is null and the next call searches again, so callers have
// to check it.
template <class T>
T* FindLazily(engine::Ref<T>& remembered) {
    if (!remembered) remembered.Reset(engine::FindObjectOfType<T>());
    return remembered.Get();
}

// A stored or passed hero index can be anything; showing nothing beats reading past the list.
template <class List>
bool InRange(const List& list, int index, const char* who) {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // number. With four entries, -1 fails the first test and 4 fails the second.
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) return true;
    engine::Debug::LogError(std::string(who) + ": no entry for hero " + std::to_string(index));
    return false;
}

// These two overloads let NameList print sprites and objects alike. An empty slot prints as
// "(none)", so positions in the text still match hero indices.
std::string NameOf(const std::shared_ptr<const engine::Sprite>& sprite) { return sprite ? sprite->name : "(none)"; }
std::string NameOf(const engine::Ref<engine::GameObject>& object) { return object ? object->name() : "(none)"; }

template <class List>
std::string NameList(const List& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + NameOf(list[i]);
    return text + "]";
}

// An object without an Image is left as it is. The sprite may be null, since InRange checks the
// index and not the slot's content.
void Show(engine::GameObject* object, const std::shared_ptr<const engine::Sprite>& sprite) {
    if (auto* image = object->GetComponent<engine::Image>()) image->sprite = sprite;
}

}  // namespace

// ---- TexChange, TexChange1 -------------------------------------------------------------

TexChange* TexChange::Instance() { return FindLazily(State().texChange); }

void TexChange::Awake() {
    engine::Inspector::Register(*this)
        .Operation("ChangeTex", "Shows the chosen hero (\"CarIndex\") on the picture", [this] { ChangeTex(); })
        .Field("mySprite", "The hero pictures, as [name, ...]", [this] { return NameList(mySprite); });
}

void TexChange::Start() { ChangeTex(); }

void TexChange::ChangeTex() {
    const int index = Progress::SelectedHero();
    if (InRange(mySprite, index, "TexChange")) Show(gameObject(), mySprite[static_cast<std::size_t>(index)]);
}

TexChange1* TexChange1::Instance() { return FindLazily(State().texChange1); }

void TexChange1::Awake() {
    engine::Inspector::Register(*this)
        .OperationInt("ChangeTex", "Shows hero N on the picture", [this](int val) { ChangeTex(val); })
        .Field("mySprite", "The hero pictures, as [name, ...]", [this] { return NameList(mySprite); });
}

void TexChange1::Start() { ChangeTex(Progress::SelectedHero()); }

void TexChange1::ChangeTex(int val) {
    if (InRange(mySprite, val, "TexChange1")) Show(gameObject(), mySprite[static_cast<std::size_t>(val)]);
}

// ---- CameraLerp ------------------------------------------------------------------------

CameraLerp* CameraLerp::Instance() { return FindLazily(State().cameraLerp); }

void CameraLerp::Awake() {
    engine::Inspector::Register(*this)
        .OperationInt("At_FirstTruck", "Glides the camera to the viewpoint of hero N",
                      [this](int pos) { At_FirstTruck(pos); })
        .Field("Boat_CamPos", "The viewpoint of each hero, as [name, ...]", [this] { return NameList(Boat_CamPos); })
        .Field("camPos", "The viewpoint the camera glides to", InspectedState(&camPos));
}

// The first viewpoint is the starting target whichever hero is stored, and it replaces a target
// set before Start. With an empty list camPos stays as it was.
void CameraLerp::Start() {
    if (!Boat_CamPos.empty()) camPos = Boat_CamPos.front();
}

// Changes the target alone; Update does the moving over the following frames. A bad index is
// logged and the camera keeps its present target.
void CameraLerp::At_FirstTruck(int pos) {
    if (InRange(Boat_CamPos, pos, "CameraLerp")) camPos = Boat_CamPos[static_cast<std::size_t>(pos)];
}

void CameraLerp::Update() {
    if (!camPos) return;
    const float dt = engine::Time::deltaTime();
    // The camera covers this share of the remaining way per frame: 0.04 at a frame time of 0.02 s,
    // so it slows down as it gets near. The clamp keeps a frame longer than half a second from
    // carrying the position past the viewpoint.
    const float t = engine::math::Clamp01(2 * dt);
    gameObject()->SetWorldPosition(engine::Vector3::Lerp(gameObject()->WorldPosition(), camPos->WorldPosition(), t));
    auto& rotation = gameObject()->transform.localRotation;
    rotation = engine::Quaternion::Slerp(rotation, camPos->transform.localRotation, 2 * dt);
}

// ---- HeroPoseAnimator, CharaAnimationChanger -------------------------------------------

bool HeroPoseAnimator::GetBool(const std::string& name) const {
    // A flag that was never set reads as false. Using find instead of [] avoids adding an entry
    // for a mere question.
    const auto it = flags_.find(name);
    return it != flags_.end() && it->second;
}

void HeroPoseAnimator::Awake() {
    engine::Inspector::Register(*this).Field("state", "The pose state of the hero on display (Idle, ...)",
                                             [this] { return state_; });
}

void HeroPoseAnimator::Update() {
    // Flags count in "Idle" alone, so one raised during a pose waits for the pose to end. When
    // both are set, "Next" wins.
    if (state_ == "Idle") {
        if (GetBool("Next"))
            state_ = "PoseNext";
        else if (GetBool("Prev"))
            state_ = "PosePrev";
        // Cleared on the frame that leaves "Idle" too, so a pose starts from zero and the first
        // scale is exactly 1.
        elapsed_ = 0;
    } else {
        elapsed_ += engine::Time::deltaTime();
        if (elapsed_ >= poseSeconds) state_ = "Idle";
    }
    if (target) {
        // Half a sine wave over the pose: with poseSeconds at 0.5 the scale is 1 at the start,
        // 1.06 after 0.25 s and back near 1 at the end.
        const float bounce = state_ == "Idle" ? 0 : std::sin(3.14159265f * elapsed_ / poseSeconds) * 0.06f;
        target->transform.localScale = {1 + bounce, 1 + bounce, 1};
    }
}

void CharaAnimationChanger::Awake() {
    engine::Inspector::Register(*this).Field("previousState", "The pose state seen before the last arrow key",
                                             [this] { return previousState_; });
}

void CharaAnimationChanger::Start() {
    animator_ = gameObject()->GetComponent<HeroPoseAnimator>();
    // Both copies start equal, so no state change is seen before the animator has moved. Without
    // an animator on this object, Update returns at once.
    if (animator_) currentState_ = previousState_ = animator_->CurrentStateName();
}

void CharaAnimationChanger::Update() {
    if (!animator_) return;
    if (engine::GameInput::GetKeyDown(engine::KeyCode::RightArrow)) animator_->SetBool("Next", true);
    if (engine::GameInput::GetKeyDown(engine::KeyCode::LeftArrow)) animator_->SetBool("Prev", true);
    for (const char* flag : {"Next", "Prev"}) {
        if (!animator_->GetBool(flag)) continue;
        currentState_ = animator_->CurrentStateName();
        if (currentState_ != previousState_) {
            animator_->SetBool(flag, false);
            previousState_ = currentState_;
        }
    }
}

// ---- Rotate ----------------------------------------------------------------------------

void Rotate::Awake() {
    engine::Inspector::Register(*this)
        .Field("rotSpeed", "Degrees of turn per pixel of horizontal drag", &rotSpeed)
        .Field("rotationsPerMinute", "Turns per minute of the turntable", &rotationsPerMinute)
        .Field("yaw", "The turntable angle in degrees",
               [this] { return std::to_string(gameObject()->transform.localRotation.Yaw()); });
}

void Rotate::Update() {
    auto& rotation = gameObject()->transform.localRotation;
    const engine::Vector3 up{0, 1, 0};
    rotation = rotation * engine::Quaternion::AngleAxis(-2 * rotationsPerMinute * engine::Time::deltaTime(), up);

    // Only a drag that began over the object turns it, not one on a dialog in front of it;
    // objects without a layout cannot be hit.
    const engine::Vector2 pointer = engine::Input::mousePosition();
    if (engine::Input::GetMouseButtonDown(0)) {
        const auto* layout = gameObject()->GetComponent<engine::RectTransform>();
        dragging_ = layout && layout->ScreenRect().Contains(pointer) && !engine::GameInput::Held();
        lastPointerX_ = pointer.x;
    } else if (!engine::Input::GetMouseButton(0)) {
        dragging_ = false;
    }
    if (dragging_) {
        const float movement = pointer.x - lastPointerX_;
        lastPointerX_ = pointer.x;
        // A turn about the world's up axis through the object's own position leaves the position as it is.
        rotation = engine::Quaternion::AngleAxis(-(movement * rotSpeed), up) * rotation;
    }
}
