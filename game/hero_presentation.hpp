// Presentation components of the hero selection: the hero pictures, the camera gliding
// between viewpoints, the pose animator with its arrow-key flags, and the turntable.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/sprite.hpp"

// Shows the chosen hero ("CarIndex") on the object's image.
class TexChange final : public engine::Behaviour {
    ENGINE_COMPONENT("TexChange")
public:
    std::vector<std::shared_ptr<const engine::Sprite>> mySprite;
    static TexChange* Instance();
    void ChangeTex();

protected:
    void Awake() override;
    void Start() override;
};

// Shows a given hero on the object's image; starts on the chosen one ("CarIndex").
class TexChange1 final : public engine::Behaviour {
    ENGINE_COMPONENT("TexChange1")
public:
    std::vector<std::shared_ptr<const engine::Sprite>> mySprite;
    static TexChange1* Instance();
    void ChangeTex(int val);

protected:
    void Awake() override;
    void Start() override;
};

// Moves its object (the camera) smoothly towards the viewpoint of the hero shown.
class CameraLerp final : public engine::Behaviour {
    ENGINE_COMPONENT("CameraLerp")
public:
    std::vector<engine::Ref<engine::GameObject>> Boat_CamPos;
    engine::Ref<engine::GameObject> camPos;
    static CameraLerp* Instance();
    void At_FirstTruck(int pos);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};

// A small animator for the hero on display: named flags, and a layer-0 state that leaves
// "Idle" for a short pose while "Next" or "Prev" is set, then returns.
class HeroPoseAnimator final : public engine::Behaviour {
    ENGINE_COMPONENT("HeroPoseAnimator")
public:
    engine::Ref<engine::GameObject> target;  // the picture that bounces during a pose
    float poseSeconds = 0.5f;

    void SetBool(const std::string& name, bool value) { flags_[name] = value; }
    bool GetBool(const std::string& name) const;
    const std::string& CurrentStateName() const { return state_; }

protected:
    void Awake() override;
    void Update() override;

private:
    std::map<std::string, bool, std::less<>> flags_;
    std::string state_ = "Idle";
    float elapsed_ = 0;
};

// Raises the animator's "Next" or "Prev" flag on the arrow keys and keeps it raised until
// the animator has left the state it was in.
class CharaAnimationChanger final : public engine::Behaviour {
    ENGINE_COMPONENT("CharaAnimationChanger")
protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Ref<HeroPoseAnimator> animator_;
    std::string currentState_;
    std::string previousState_;
};

// Spins its object slowly about its vertical axis; dragging over it turns it by hand.
class Rotate final : public engine::Behaviour {
    ENGINE_COMPONENT("Rotate")
public:
    float rotSpeed = 0.5f;  // degrees per pixel of horizontal drag
    float rotationsPerMinute = 10.0f;

protected:
    void Awake() override;
    void Update() override;

private:
    bool dragging_ = false;
    float lastPointerX_ = 0;
};
