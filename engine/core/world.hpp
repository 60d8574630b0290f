// The world: every live object, the scenes and the routine scheduler. One world exists per
// application; its frame steps run from Application::Frame, which holds the frame order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/find_object.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"

namespace engine {

class Application;
namespace detail {
struct FrameTime;
class RoutineFramePool;
RoutineFramePool* CurrentRoutineFramePool();
}  // namespace detail

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The running application's world.
    static World& Current();
    static World* CurrentOrNull();

    // Objects.
    GameObject* CreateObject(std::string name, GameObject* parent);
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    const std::vector<GameObject*>& Roots() const { return roots_; }
    GameObject* Find(std::string_view name) const;
    // Changes whenever an object is made, marked, destroyed, (de)activated or moved, or gains
    // or loses a component: caches of the object tree compare it instead of walking the tree.
    std::uint64_t StructureVersion() const { return structureVersion_; }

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
    Event<const std::string&>& sceneLoaded() { return sceneLoaded_; }
    // Loads a scene at once (used for the first scene, before the first frame). Asked for
    // during a frame or a scene build, it waits for the frame's scene-change step instead.
    void LoadSceneNow(const std::string& name);

    // Routines.
    void StopRoutine(RoutineHandle handle);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RunningRoutineCount() const;

private:
    friend class GameObject;
    friend class Behaviour;
    // The frame driver: the steps below and the shutdown are its alone.
    friend class Application;
    friend detail::RoutineFramePool* detail::CurrentRoutineFramePool();
    struct RoutineRecord;
    struct SceneEntry;
    struct PendingAsyncLoad;

    // Marks the span of a frame: a scene asked for at once then waits for the frame's
    // scene-change step.
    class FrameScope {
    public:
        explicit FrameScope(World& world);
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        World& world_;
        bool outer_;
    };

    // The frame steps, in the order Application::Frame runs them.
    void RunStarts();
    void RunUpdates();
    void RunRoutines();
    void RunLateUpdates();
    // Also the destructions that their hooks ask for.
    void FlushDestructions();
    // The pending plain request first, else an asynchronous load that may switch.
    void ApplySceneChange();

    // Destroys every object now, running their disable and destroy hooks (shutdown).
    void DestroyAll();
    // Runs every live behaviour's application-quit hook.
    void NotifyApplicationQuit();

    struct Released;
    RoutineHandle StartRoutine(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                               bool isDelayedCall);
    RoutineHandle StartRoutine(Behaviour& host, Routine routine, bool isDelayedCall);
    RoutineHandle StartRecord(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                              std::coroutine_handle<Routine::promise_type> coroutine, bool ownsCoroutine,
                              bool isDelayedCall);
    void StopRoutines(const Behaviour& host, bool delayedCallsOnly);
    void EndHostRoutines(const Behaviour& host, bool delayedCallsOnly, std::vector<Released>& released);
    void ComponentAttached(Component& component);
    void BehaviourWoke(Behaviour& behaviour);
    void RunBehaviourUpdates(bool late);
    static Routine::promise_type& Promise(void* frame);
    void* ResumeFromFrame(void* frame, std::uint32_t slot);
    void* ContinueFromFrame(std::uint32_t slot);
    void* StepFailed(std::uint32_t slot);
    void* StepFromRecord(std::uint32_t slot);
    void StepRoutine(RoutineRecord& record);
    // `resumed`: the walk has already resumed the plain coroutine once.
    void AdvanceRoutine(RoutineRecord& record, bool resumed);
    bool ConditionHolds(RoutineRecord& record);
    RoutineRecord& Slot(std::uint32_t slot) const;
    RoutineRecord& AcquireRecord();
    bool Ended(std::uint32_t slot) const;
    static void* ScheduledFrame(const RoutineRecord& record);
    void Retire(std::uint32_t slot);
    RoutineRecord* Find(RoutineHandle handle) const;
    void MarkTouching(RoutineRecord& record);
    void Finish(RoutineRecord& record);
    void ArmWait(RoutineRecord& record, const Yield& yield);
    [[nodiscard]] Released EndRoutine(RoutineRecord& record);
    Released TakeFrames(RoutineRecord& record);
    void EndRoutinesTouching(const std::vector<const Object*>& dead);
    void DestroyNow(GameObject* object);
    void SweepLists();
    void Unlist(Behaviour& behaviour);
    void SwitchScene(const std::string& name);

    detail::FrameTime& time_;  // read for every routine's wait
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Ref<GameObject>> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<Behaviour*> behaviours_;
    // The behaviours whose Update (0) or LateUpdate (1) may do something, in wake order: one
    // whose own hook turns out to be the empty base one leaves the list, so a frame never
    // visits the many behaviours (images, labels, layouts) that have none.
    std::vector<Behaviour*> updaters_[2];
    std::vector<Behaviour*> behaviourSnapshot_;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Ref<Component>> pendingWake_;
    std::uint64_t structureVersion_ = 0;
    bool sweepLists_ = false;  // objects_ or behaviours_ hold holes of destroyed entries
    int constructionDepth_ = 0;
    bool inFrame_ = false;
    bool switchingScene_ = false;
    // Routine records live in chunks that never move and are reused through the free slots.
    // order_ is the walk: every routine in the order it was started, with the frame of a plain
    // coroutine, so the walk resumes it without reading its record. An ended routine leaves
    // the walk (and frees its record) when the walk next passes it; its bit in endedBits_
    // tells the walk, which never touches an ended routine's frame.
    struct ScheduledRoutine {
        void* frame;  // a plain coroutine's, else null
        std::uint32_t slot;
    };
    detail::RoutineFramePool* framePool_;  // released, not deleted, as the world goes
    std::vector<std::unique_ptr<RoutineRecord[]>> chunks_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::uint64_t> endedBits_;
    std::vector<ScheduledRoutine> order_;
    std::int64_t freshFrame_ = -1;  // routines started in this frame sit in order_ from freshFrom_ on
    std::size_t freshFrom_ = 0;
    const void* walkStepping_ = nullptr;  // the frame the walk is resuming without its record
    struct Touching {
        RoutineRecord* record;
        std::uint32_t generation;
    };
    std::vector<Touching> touching_;  // routines that run or wait on objects other than their host
    std::size_t liveRoutines_ = 0;
    std::vector<std::unique_ptr<SceneEntry>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    std::vector<std::unique_ptr<PendingAsyncLoad>> asyncLoads_;
    Event<const std::string&> sceneLoaded_;
};

}  // namespace engine
