// The world: every live object, the frame order and the routine scheduler. One world
// exists per application; the frame order is written down once, in World::Frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"

namespace engine {

// Hooks that a platform backend fills in: input polling and drawing.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual void PollInput() {}
    virtual void Render() {}
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();
    static World* CurrentOrNull();
    // Runs a hook; an exception it throws is logged and goes no further.
    template <class Hook>
    static void Guarded(Hook&& hook) {
        try {
            hook();
        } catch (const std::exception& error) {
            Debug::LogException(error);
        } catch (...) {
            Debug::LogException("unknown exception");
        }
    }

    // One frame: input; start of new behaviours; update; routines whose wait is over, in
    // the order they were started; late update; render; pending destructions; the
    // pending scene load; the end-of-frame callbacks (the preference batch).
    void Frame();

    void SetHooks(FrameHooks* hooks) { hooks_ = hooks; }
    void AddEndOfFrameCallback(std::function<void()> callback);

    // Objects.
    GameObject* CreateObject(std::string name, GameObject* parent);
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    const std::vector<GameObject*>& Roots() const { return roots_; }
    GameObject* Find(std::string_view name) const;
    template <class T>
    T* FindObjectOfType() const {
        for (auto* root : roots_)
            if (auto* found = root->GetComponentInChildren<T>()) return found;
        return nullptr;
    }
    // Destroys every object now, running their disable and destroy hooks (shutdown).
    void DestroyAll();
    // Runs every live behaviour's application-quit hook.
    void NotifyApplicationQuit();

    // While a construction scope is open, new components wake only when it closes, so a
    // builder can set their fields first (as a scene or template load does).
    class ConstructionScope {
    public:
        explicit ConstructionScope(World& world);
        ~ConstructionScope();
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

    private:
        World& world_;
    };

    // Scenes.
    void RegisterScene(std::string name, std::function<void()> build);
    bool HasScene(std::string_view name) const;
    // Registered scene names, in registration order.
    std::vector<std::string> SceneNames() const;
    void RequestSceneLoad(std::string_view name);
    std::shared_ptr<AsyncOperation> RequestSceneLoadAsync(std::string_view name);
    const std::string& ActiveSceneName() const { return activeScene_; }
    Event<const std::string&>& SceneLoaded() { return sceneLoaded_; }
    // Loads a scene at once (used for the first scene, before the first frame). Asked for
    // during a frame or a scene build, it waits for the frame's scene-load step instead.
    void LoadSceneNow(const std::string& name);

    // Routines.
    RoutineHandle StartRoutine(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                               bool isDelayedCall);
    void StopRoutine(RoutineHandle handle);
    void StopRoutines(const Behaviour& host, bool delayedCallsOnly);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RunningRoutineCount() const;

private:
    friend class GameObject;
    friend class Behaviour;
    struct RoutineRecord;
    struct SceneEntry;
    struct PendingAsyncLoad;

    void ComponentAttached(Component& component);
    void BehaviourWoke(Behaviour& behaviour);
    void RunStarts();
    void RunUpdates(bool late);
    void RunRoutines();
    void StepRoutine(RoutineRecord& record);
    void AdvanceRoutine(RoutineRecord& record);
    bool WaitIsOver(const RoutineRecord& record) const;
    void ArmWait(RoutineRecord& record, const Yield& yield);
    std::unique_ptr<IEnumerator> EndRoutine(RoutineRecord& record);
    void EndRoutinesTouching(const std::vector<const Object*>& dead);
    void CompactRoutines();
    void FlushDestructions();
    void DestroyNow(GameObject* object);
    void ApplySceneLoads();
    void SwitchScene(const std::string& name);

    FrameHooks* hooks_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> behaviourSnapshot_;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Ref<Component>> pendingWake_;
    int constructionDepth_ = 0;
    bool inFrame_ = false;
    bool switchingScene_ = false;
    std::vector<std::unique_ptr<RoutineRecord>> routines_;
    std::uint64_t lastRoutineId_ = 0;
    std::vector<std::function<void()>> endOfFrame_;
    std::vector<std::unique_ptr<SceneEntry>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    std::vector<std::unique_ptr<PendingAsyncLoad>> asyncLoads_;
    Event<const std::string&> sceneLoaded_;
};

template <class T>
T* FindObjectOfType() {
    auto* world = World::CurrentOrNull();
    return world ? world->FindObjectOfType<T>() : nullptr;
}

}  // namespace engine
