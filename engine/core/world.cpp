#include "engine/core/world.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/application.hpp"
#include "engine/core/assert.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "engine/core/routine_frames_internal.hpp"
#include "engine/core/time_internal.hpp"

namespace engine {
namespace {
constexpr double kWaitEpsilon = 1e-6;  // absorbs float rounding of wait lengths
constexpr int kAsyncLoadFrames = 30;
constexpr float kHeldProgress = 0.9f;
constexpr std::size_t kMaxNesting = 64;
constexpr std::uint32_t kRecordChunk = 256;  // records are made this many at a time, and never move
constexpr std::size_t kPrefetchFrames = 16;
constexpr std::size_t kPrefetchRecords = 8;
}  // namespace

// What the scheduler knows of a routine beyond its place in the walk. The walk reads it only
// when a wait needs it (a condition, a nested step) or the routine starts, changes its wait
// or ends: a plain coroutine waiting for a frame or a delay is resumed from its frame alone.
struct alignas(64) World::RoutineRecord {
    // What starting and stopping touch, in the first cache line.
    Yield::Kind kind = Yield::Kind::NextFrame;
    bool finished = false;
    bool plain = false;          // a coroutine with nothing nested in it: resumed directly
    bool inStep = false;         // stepping or checking its wait: its frames must stay
    bool touchesOthers = false;  // listed in touching_: runs or waits on an object other than its host
    bool delayedCall = false;
    bool ownsCoroutine = false;    // started from a Routine value: the record holds its frame
    std::uint32_t generation = 0;  // of the slot, so a stale handle never names a later routine
    std::uint32_t slot = 0;
    std::uint32_t hostIndex = 0;  // position in the host's list
    std::coroutine_handle<Routine::promise_type> coroutine;  // the root, when it is a coroutine
    Behaviour* host = nullptr;
    std::unique_ptr<IEnumerator> owned;
    double resumeAt = 0;
    // What runs, innermost last, with the object each one's steps use, noted while it is
    // there to ask (the destruction check must not touch a step that may be gone). Left as
    // it is when the routine ends (finished says so), and cleared as the record is reused.
    struct Nested {
        IEnumerator* enumerator;
        const Object* owner;
    };
    std::vector<Nested> stack;
    Yield wait;
};

// A routine's frames, taken from its record so they are dropped after the walk that ended it.
struct World::Released {
    std::unique_ptr<IEnumerator> owned;
    std::coroutine_handle<Routine::promise_type> frame;

    Released() = default;
    Released(std::unique_ptr<IEnumerator> enumerator, std::coroutine_handle<Routine::promise_type> coroutine)
        : owned(std::move(enumerator)), frame(coroutine) {}
    Released(Released&& other) noexcept : owned(std::move(other.owned)), frame(std::exchange(other.frame, {})) {}
    Released& operator=(Released&&) = delete;
    ~Released() { Drop(); }
    void Drop() {
        if (frame) std::exchange(frame, {}).destroy();
        owned.reset();
    }
    explicit operator bool() const { return owned || frame; }

    // In order, asking for the memory of the frames a few places on while one goes.
    static void DropAll(std::vector<Released>& released) {
        for (std::size_t i = 0; i < released.size(); ++i) {
            if (i + kPrefetchFrames < released.size()) __builtin_prefetch(released[i + kPrefetchFrames].frame.address());
            released[i].Drop();
        }
    }
};

struct World::SceneEntry {
    std::string name;
    std::function<void()> build;
};

struct World::PendingAsyncLoad {
    std::string scene;
    std::shared_ptr<AsyncOperation> operation;
    int frames = 0;
};

World::World() : time_(detail::CurrentFrameTime()), framePool_(new detail::RoutineFramePool) {
    order_.reserve(1024);
    behaviours_.reserve(256);
    for (auto& listed : updaters_) listed.reserve(256);
    behaviourSnapshot_.reserve(256);
}

World::~World() {
    DestroyAll();
    order_.clear();
    chunks_.clear();  // the frames routines still own go back to the pool first
    framePool_->Release();
}

detail::RoutineFramePool* detail::CurrentRoutineFramePool() {
    World* world = World::CurrentOrNull();
    return world ? world->framePool_ : nullptr;
}

namespace {
// Sets a flag for a scope, giving back the value it had.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), outer_(std::exchange(flag, true)) {}
    ~FlagScope() { flag_ = outer_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool outer_;
};

// An object is listed once among its siblings: found, then the rest moved up in one go, which
// costs little when siblings go in the order they came (a scene switch, a wave of enemies).
void RemoveOnce(std::vector<GameObject*>& list, const GameObject* object) {
    if (const auto it = std::find(list.begin(), list.end(), object); it != list.end()) list.erase(it);
}

std::string NameOf(const Object* object) {
    if (auto* gameObject = dynamic_cast<const GameObject*>(object)) return gameObject->name();
    if (auto* component = dynamic_cast<const Component*>(object); component && component->gameObject())
        return component->gameObject()->name();
    return "?";
}
}  // namespace

World& World::Current() {
    World* world = CurrentOrNull();
    ENGINE_ASSERT(world, "no World: create an engine::Application (or engine::testing::TestApp) first");
    return *world;
}

World* World::CurrentOrNull() {
    const Application* app = Application::Current();
    return app ? app->world_.get() : nullptr;
}

std::span<GameObject* const> detail::LoadedRoots() {
    const World* world = World::CurrentOrNull();
    if (!world) return {};
    return world->Roots();
}

World::FrameScope::FrameScope(World& world) : world_(world), outer_(std::exchange(world.inFrame_, true)) {}
World::FrameScope::~FrameScope() { world_.inFrame_ = outer_; }

// ---- objects ---------------------------------------------------------------------------

GameObject* World::CreateObject(std::string name, GameObject* parent) {
    ++structureVersion_;
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(std::move(name), *this)));
    GameObject* object = objects_.back().get();
    object->worldSlot_ = objects_.size() - 1;
    object->parent_ = parent;
    object->activeInHierarchy_ = !parent || parent->activeInHierarchy_;
    if (parent)
        parent->children_.push_back(object);
    else
        roots_.push_back(object);
    return object;
}

void World::ComponentAttached(Component& component) {
    ++structureVersion_;
    if (auto* behaviour = component.AsBehaviour()) {
        behaviour->behaviourSlot_ = behaviours_.size();
        behaviours_.push_back(behaviour);
        for (int late = 0; late < 2; ++late) {
            behaviour->updaterSlot_[late] = updaters_[late].size();
            updaters_[late].push_back(behaviour);
        }
    }
    component.Attached();
}

void World::BehaviourWoke(Behaviour& behaviour) {
    if (!behaviour.awoken_) {
        behaviour.awoken_ = true;
        Guarded([&] { behaviour.Awake(); });
    }
    GameObject* object = behaviour.gameObject();
    if (behaviour.enabled_ && !behaviour.enabledCalled_ && object->activeInHierarchy() && !object->IsDestroying()) {
        behaviour.enabledCalled_ = true;
        Guarded([&] { behaviour.OnEnable(); });
        if (!behaviour.started_ && !behaviour.startQueued_) {
            behaviour.startQueued_ = true;
            pendingStart_.push_back(&behaviour);
        }
    }
}

World::ConstructionScope::ConstructionScope(World& world) : world_(world) { ++world_.constructionDepth_; }

World::ConstructionScope::~ConstructionScope() {
    if (--world_.constructionDepth_ > 0) return;
    // Wake in creation order. Taken out first: a hook that builds a template opens and
    // closes a scope of its own, which must wake only what it built.
    auto waking = std::move(world_.pendingWake_);
    world_.pendingWake_.clear();
    for (auto& pending : waking) {
        auto* component = pending.Get();
        if (!component || !component->gameObject()->activeInHierarchy()) continue;
        if (auto* behaviour = component->AsBehaviour()) world_.BehaviourWoke(*behaviour);
    }
}

void World::RunStarts() {
    if (pendingStart_.empty()) return;
    behaviourSnapshot_.assign(pendingStart_.begin(), pendingStart_.end());
    pendingStart_.clear();
    for (auto* behaviour : behaviourSnapshot_) {
        behaviour->startQueued_ = false;
        if (behaviour->started_ || behaviour->gameObject()->IsDestroying()) continue;
        if (!behaviour->isActiveAndEnabled()) continue;  // queued again when enabled
        behaviour->started_ = true;
        Guarded([&] { behaviour->Start(); });
    }
}

void World::RunUpdates() { RunBehaviourUpdates(false); }
void World::RunLateUpdates() { RunBehaviourUpdates(true); }

void World::RunBehaviourUpdates(bool late) {
    auto& listed = updaters_[late ? 1 : 0];
    behaviourSnapshot_.assign(listed.begin(), listed.end());
    for (auto* behaviour : behaviourSnapshot_) {
        if (!behaviour || !behaviour->started_ || behaviour->gameObject()->IsDestroying() ||
            !behaviour->isActiveAndEnabled())
            continue;
        if (late)
            Guarded([&] { behaviour->LateUpdate(); });
        else
            Guarded([&] { behaviour->Update(); });
        const bool stays = late ? behaviour->lateUpdates_ : behaviour->updates_;
        if (!stays && behaviour->updaterSlot_[late ? 1 : 0] != Behaviour::kNotListed) {
            listed[behaviour->updaterSlot_[late ? 1 : 0]] = nullptr;
            behaviour->updaterSlot_[late ? 1 : 0] = Behaviour::kNotListed;
            sweepLists_ = true;
        }
    }
}

void World::Unlist(Behaviour& behaviour) {
    behaviours_[behaviour.behaviourSlot_] = nullptr;
    for (int late = 0; late < 2; ++late)
        if (behaviour.updaterSlot_[late] != Behaviour::kNotListed) {
            updaters_[late][behaviour.updaterSlot_[late]] = nullptr;
            behaviour.updaterSlot_[late] = Behaviour::kNotListed;
        }
    sweepLists_ = true;
}

GameObject* World::Find(std::string_view name) const {
    for (auto* root : roots_) {
        if (!root->activeSelf() || root->IsDestroying()) continue;
        if (root->name() == name) return root;
        std::vector<const GameObject*> stack{root};
        while (!stack.empty()) {
            const GameObject* object = stack.back();
            stack.pop_back();
            for (auto* child : object->children()) {
                if (!child->activeSelf() || child->IsDestroying()) continue;
                if (child->name() == name) return child;
                stack.push_back(child);
            }
        }
    }
    return nullptr;
}

void World::Destroy(GameObject* object) {
    if (!object || object->destroying_) return;
    ++structureVersion_;
    std::vector<GameObject*> stack{object};
    while (!stack.empty()) {
        GameObject* current = stack.back();
        stack.pop_back();
        current->destroying_ = true;
        for (auto* child : current->children_) stack.push_back(child);
    }
    pendingDestroy_.push_back(object);
}

void World::Destroy(Component* component) {
    if (!component) return;
    if (std::find(pendingComponentDestroy_.begin(), pendingComponentDestroy_.end(), component) ==
        pendingComponentDestroy_.end())
        pendingComponentDestroy_.push_back(component);
}

void World::FlushDestructions() {
    // Taken from the lists one at a time: a hook may ask for more, or destroy (or ask
    // again for) an entry that is still waiting.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        while (!pendingComponentDestroy_.empty()) {
            Component* component = pendingComponentDestroy_.front();
            pendingComponentDestroy_.erase(pendingComponentDestroy_.begin());
            GameObject* owner = component->gameObject();
            if (owner->destroying_) continue;  // goes with its object
            component->Destroying();
            if (auto* behaviour = component->AsBehaviour()) {
                Unlist(*behaviour);
                std::erase(pendingStart_, behaviour);
            }
            EndRoutinesTouching({component});
            std::erase(pendingComponentDestroy_, component);
            std::erase_if(owner->components_, [&](const auto& owned) { return owned.get() == component; });
            ++structureVersion_;
        }
        // A cursor, not an erase from the front; an entry destroyed with an earlier one reads as empty.
        for (std::size_t next = 0; next < pendingDestroy_.size();)
            if (GameObject* object = pendingDestroy_[next++].Get()) DestroyNow(object);
        pendingDestroy_.clear();
    }
    SweepLists();
}

// Destroyed objects and behaviours leave holes in their lists; closed once per flush, so
// destroying many objects is not quadratic.
void World::SweepLists() {
    if (!sweepLists_) return;
    sweepLists_ = false;
    std::erase(objects_, nullptr);
    for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->worldSlot_ = i;
    std::erase(behaviours_, nullptr);
    for (std::size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->behaviourSlot_ = i;
    for (int late = 0; late < 2; ++late) {
        auto& listed = updaters_[late];
        std::erase(listed, nullptr);
        for (std::size_t i = 0; i < listed.size(); ++i) listed[i]->updaterSlot_[late] = i;
    }
}

void World::DestroyNow(GameObject* object) {
    // Hooks first, over the whole subtree, so children still see their parents. Hooks may
    // make children under a dying object or move some out; they all go with it.
    std::vector<GameObject*> doomed;
    std::vector<GameObject*> fresh{object};
    for (std::size_t i = 0; i < fresh.size(); ++i)
        for (auto* child : fresh[i]->children_) fresh.push_back(child);
    while (!fresh.empty()) {
        for (auto* current : fresh) current->destroying_ = true;
        for (auto* current : fresh)
            for (std::size_t i = 0; i < current->components_.size(); ++i) current->components_[i]->Destroying();
        doomed.insert(doomed.end(), fresh.begin(), fresh.end());
        std::vector<GameObject*> known(doomed);
        std::sort(known.begin(), known.end());
        fresh.clear();
        for (auto* current : doomed)
            for (auto* child : current->children_)
                if (!std::binary_search(known.begin(), known.end(), child)) fresh.push_back(child);
        for (std::size_t i = 0; i < fresh.size(); ++i)
            for (auto* child : fresh[i]->children_)
                if (!std::binary_search(known.begin(), known.end(), child)) fresh.push_back(child);
    }

    std::vector<const Object*> dead;
    for (auto* current : doomed) {
        dead.push_back(current);
        for (const auto& component : current->components_) dead.push_back(component.get());
    }
    std::sort(dead.begin(), dead.end());
    auto isDead = [&](const Object* p) { return std::binary_search(dead.begin(), dead.end(), p); };
    EndRoutinesTouching(dead);
    for (auto* current : doomed) {
        if (!current->parent_)
            RemoveOnce(roots_, current);
        else if (!isDead(current->parent_))
            RemoveOnce(current->parent_->children_, current);
    }
    for (auto* current : doomed)
        for (const auto& component : current->components_)
            if (auto* behaviour = component->AsBehaviour()) Unlist(*behaviour);
    if (!pendingStart_.empty())
        std::erase_if(pendingStart_, [&](Behaviour* b) { return isDead(static_cast<const Component*>(b)); });
    if (!pendingComponentDestroy_.empty())
        std::erase_if(pendingComponentDestroy_, [&](Component* c) { return isDead(c); });
    for (auto* current : doomed) objects_[current->worldSlot_].reset();
    sweepLists_ = true;
    ++structureVersion_;
}

void World::DestroyAll() {
    for (auto* root : std::vector<GameObject*>(roots_)) Destroy(root);
    FlushDestructions();
    asyncLoads_.clear();
}

void World::NotifyApplicationQuit() {
    behaviourSnapshot_.assign(behaviours_.begin(), behaviours_.end());
    for (auto* behaviour : behaviourSnapshot_)
        if (behaviour && behaviour->awoken_) Guarded([&] { behaviour->OnApplicationQuit(); });
}

// ---- scenes ----------------------------------------------------------------------------

void World::RegisterScene(std::string name, std::function<void()> build) {
    for (auto& scene : scenes_)
        if (scene->name == name) {
            scene->build = std::move(build);
            return;
        }
    scenes_.push_back(std::make_unique<SceneEntry>(SceneEntry{std::move(name), std::move(build)}));
}

bool World::HasScene(std::string_view name) const {
    return std::any_of(scenes_.begin(), scenes_.end(), [&](const auto& scene) { return scene->name == name; });
}

std::vector<std::string> World::SceneNames() const {
    std::vector<std::string> names;
    for (const auto& scene : scenes_) names.push_back(scene->name);
    return names;
}

void World::RequestSceneLoad(std::string_view name) {
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered");
        return;
    }
    pendingScene_ = name;
}

std::shared_ptr<AsyncOperation> World::RequestSceneLoadAsync(std::string_view name) {
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered");
        return nullptr;
    }
    auto operation = std::make_shared<AsyncOperation>();
    asyncLoads_.push_back(std::make_unique<PendingAsyncLoad>(PendingAsyncLoad{std::string(name), operation, 0}));
    return operation;
}

void World::LoadSceneNow(const std::string& name) {
    // Switching under a running hook or builder would destroy it while it runs.
    if (inFrame_ || switchingScene_) {
        RequestSceneLoad(name);
        return;
    }
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not registered");
        return;
    }
    SwitchScene(name);
}

void World::ApplySceneChange() {
    PendingAsyncLoad* ready = nullptr;
    for (auto& load : asyncLoads_) {
        load->frames = std::min(load->frames + 1, kAsyncLoadFrames);
        load->operation->SetProgress(kHeldProgress * static_cast<float>(load->frames) / kAsyncLoadFrames);
        if (!ready && load->frames == kAsyncLoadFrames && load->operation->allowSceneActivation) ready = load.get();
    }
    if (!pendingScene_.empty()) {
        const std::string scene = std::exchange(pendingScene_, {});
        SwitchScene(scene);
    } else if (ready) {
        auto operation = ready->operation;
        const std::string scene = ready->scene;
        std::erase_if(asyncLoads_, [&](const auto& load) { return load.get() == ready; });
        SwitchScene(scene);
        operation->Complete();
    }
}

void World::SwitchScene(const std::string& name) {
    const FlagScope switching(switchingScene_);
    for (auto* root : std::vector<GameObject*>(roots_))
        if (!root->survivesSceneLoad_) Destroy(root);
    FlushDestructions();
    activeScene_ = name;
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s->name == name; });
    {
        ConstructionScope scope(*this);
        Guarded([&] { (*it)->build(); });
    }
    sceneLoaded_.Raise(name);
}

// ---- routines --------------------------------------------------------------------------

namespace {
void LogRoutineFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        Debug::LogException(exception);
    } catch (...) {
        Debug::LogException("unknown exception in a routine");
    }
}
}  // namespace

RoutineHandle World::StartRoutine(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                                  bool isDelayedCall) {
    if (!routine) return {};
    std::coroutine_handle<Routine::promise_type> coroutine;
    if (auto* asRoutine = dynamic_cast<Routine*>(routine)) coroutine = asRoutine->handle_;
    return StartRecord(host, std::move(owned), routine, coroutine, false, isDelayedCall);
}

RoutineHandle World::StartRoutine(Behaviour& host, Routine routine, bool isDelayedCall) {
    // The record keeps the frame itself: no Routine object on the heap.
    const auto coroutine = std::exchange(routine.handle_, {});
    if (!coroutine) return {};
    return StartRecord(host, nullptr, nullptr, coroutine, true, isDelayedCall);
}

RoutineHandle World::StartRecord(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                                 std::coroutine_handle<Routine::promise_type> coroutine, bool ownsCoroutine,
                                 bool isDelayedCall) {
    if (!host.gameObject() || !host.gameObject()->activeInHierarchy()) {
        if (ownsCoroutine) coroutine.destroy();
        Debug::LogError("Routine couldn't be started because the object '" +
                        (host.gameObject() ? host.gameObject()->name() : std::string("?")) + "' is inactive");
        return {};
    }
    RoutineRecord& record = AcquireRecord();
    ++record.generation;
    record.kind = Yield::Kind::NextFrame;
    record.finished = false;
    record.inStep = false;
    record.touchesOthers = false;
    record.delayedCall = isDelayedCall;
    record.resumeAt = 0;
    record.host = &host;
    record.owned = std::move(owned);
    record.ownsCoroutine = ownsCoroutine;
    record.stack.clear();
    record.stack.push_back({routine, routine ? routine->Owner() : coroutine.promise().owner});
    record.coroutine = coroutine;
    record.plain = static_cast<bool>(record.coroutine);
    if (record.stack.back().owner && record.stack.back().owner != &host) MarkTouching(record);
    record.hostIndex = static_cast<std::uint32_t>(host.routineSlots_.size());
    host.routineSlots_.push_back(record.slot);
    ++liveRoutines_;
    if (freshFrame_ != time_.frameCount) {
        freshFrame_ = time_.frameCount;
        freshFrom_ = order_.size();
    }
    // In the walk before its first step: what that step starts comes after it.
    const std::size_t place = order_.size();
    order_.push_back({nullptr, record.slot});
    const RoutineHandle handle{static_cast<std::uint64_t>(record.generation) << 32 | (record.slot + 1)};
    StepRoutine(record);
    order_[place].frame = ScheduledFrame(record);
    return handle;
}

World::RoutineRecord& World::Slot(std::uint32_t slot) const {
    return chunks_[slot / kRecordChunk][slot % kRecordChunk];
}

World::RoutineRecord& World::AcquireRecord() {
    if (freeSlots_.empty()) {
        const auto base = static_cast<std::uint32_t>(chunks_.size() * kRecordChunk);
        chunks_.push_back(std::make_unique<RoutineRecord[]>(kRecordChunk));
        endedBits_.resize(chunks_.size() * kRecordChunk / 64);
        for (std::uint32_t i = kRecordChunk; i-- > 0;) {
            chunks_.back()[i].slot = base + i;
            freeSlots_.push_back(base + i);
        }
    }
    const std::uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    endedBits_[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
    return Slot(slot);
}

bool World::Ended(std::uint32_t slot) const { return (endedBits_[slot / 64] >> (slot % 64)) & 1; }

void* World::ScheduledFrame(const RoutineRecord& record) {
    return record.plain && !record.finished ? record.coroutine.address() : nullptr;
}

// Its entry has left the walk: the record may serve a later routine, whose start sets what it reads.
void World::Retire(std::uint32_t slot) { freeSlots_.push_back(slot); }

World::RoutineRecord* World::Find(RoutineHandle handle) const {
    if (!handle) return nullptr;
    const auto slot = static_cast<std::uint32_t>(handle.id & 0xffffffffu) - 1;
    if (slot >= chunks_.size() * kRecordChunk) return nullptr;
    RoutineRecord& record = Slot(slot);
    return record.generation == (handle.id >> 32) ? &record : nullptr;
}

void World::MarkTouching(RoutineRecord& record) {
    if (record.touchesOthers) return;
    record.touchesOthers = true;
    touching_.push_back({&record, record.generation});
}

// Marks a routine ended and takes it off its host's list; its frames go with EndRoutine.
void World::Finish(RoutineRecord& record) {
    if (record.finished) return;
    record.finished = true;
    endedBits_[record.slot / 64] |= std::uint64_t{1} << (record.slot % 64);
    --liveRoutines_;
    auto& list = record.host->routineSlots_;
    const std::uint32_t moved = list.back();
    list[record.hostIndex] = moved;
    Slot(moved).hostIndex = record.hostIndex;
    list.pop_back();
}

// Ends a routine and hands over its frames, so that their locals go now, while what they
// use is still there. A routine inside its own step keeps them until the step returns.
World::Released World::EndRoutine(RoutineRecord& record) {
    Finish(record);
    if (record.inStep || (record.coroutine && record.coroutine.address() == walkStepping_)) return {};
    return TakeFrames(record);
}

World::Released World::TakeFrames(RoutineRecord& record) {
    const auto coroutine = std::exchange(record.coroutine, {});
    record.plain = false;
    const bool owns = std::exchange(record.ownsCoroutine, false);
    return {std::move(record.owned), owns ? coroutine : std::coroutine_handle<Routine::promise_type>{}};
}

void World::StopRoutine(RoutineHandle handle) {
    if (RoutineRecord* record = Find(handle)) (void)EndRoutine(*record);
}

void World::EndHostRoutines(const Behaviour& host, bool delayedCallsOnly, std::vector<Released>& released) {
    // From the back: ending one moves the last entry into its place, which is already seen.
    const auto& list = host.routineSlots_;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (i >= kPrefetchRecords) __builtin_prefetch(&Slot(list[i - kPrefetchRecords]));
        RoutineRecord& record = Slot(list[i]);
        if (delayedCallsOnly && !record.delayedCall) continue;
        if (auto frames = EndRoutine(record)) released.push_back(std::move(frames));
    }
}

void World::StopRoutines(const Behaviour& host, bool delayedCallsOnly) {
    // Dropped after the walk: their locals may start or stop routines on the way out.
    std::vector<Released> released;
    EndHostRoutines(host, delayedCallsOnly, released);
    Released::DropAll(released);
}

void World::EndRoutinesTouching(const std::vector<const Object*>& dead) {
    auto isDead = [&](const Object* p) { return p && std::binary_search(dead.begin(), dead.end(), p); };
    std::vector<Released> released;
    // Routines a dying behaviour started after it stopped its own (from a destruction hook).
    for (const Object* object : dead)
        if (const auto* behaviour = object->AsBehaviour())
            EndHostRoutines(*behaviour, false, released);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < touching_.size(); ++i) {
        const auto [record, generation] = touching_[i];
        if (record->generation != generation || record->finished || record->stack.empty()) {
            if (record->generation == generation) record->touchesOthers = false;
            continue;
        }
        const Object* lost = nullptr;
        for (const auto& nested : record->stack)
            if (isDead(nested.owner)) lost = nested.owner;
        if (!lost && record->kind == Yield::Kind::KeepWaiting && isDead(record->wait.waiterObject))
            lost = record->wait.waiterObject;
        if (!lost) {
            touching_[kept++] = touching_[i];
            continue;
        }
        record->touchesOthers = false;
        Debug::LogError("A routine of '" + NameOf(record->host) + "' was stopped: '" + NameOf(lost) +
                        "', whose routine it ran or waited for, has been destroyed");
        if (auto frames = EndRoutine(*record)) released.push_back(std::move(frames));
    }
    touching_.resize(kept);
}

bool World::IsRunning(RoutineHandle handle) const {
    const RoutineRecord* record = Find(handle);
    return record && !record->finished;
}

std::size_t World::RunningRoutineCount() const { return liveRoutines_; }

void World::RunRoutines() {
    const std::int64_t frameCount = time_.frameCount;
    // Routines started this frame, and those started during the walk, wait for the next frame.
    const std::size_t due = freshFrame_ == frameCount ? freshFrom_ : order_.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < due; ++i) {
        if (i + kPrefetchFrames < due) __builtin_prefetch(order_[i + kPrefetchFrames].frame);
        void* const frame = order_[i].frame;
        const std::uint32_t slot = order_[i].slot;
        void* next = frame;
        if (!Ended(slot)) {
            // The common case, read from the frame alone: a plain coroutine waiting for the
            // next frame or a delay.
            bool resume = false;
            if (frame) {
                const detail::PromiseWait& wait = Promise(frame).wait;
                switch (wait.kind) {
                    case Yield::Kind::NextFrame:
                        resume = true;
                        break;
                    case Yield::Kind::GameDelay:
                        resume = time_.gameTime + kWaitEpsilon >= wait.delay.resumeAt;
                        break;
                    case Yield::Kind::RealDelay:
                        resume = time_.realTime + kWaitEpsilon >= wait.delay.resumeAt;
                        break;
                    default:
                        next = StepFromRecord(slot);
                }
            } else {
                next = StepFromRecord(slot);
            }
            if (resume) next = ResumeFromFrame(frame, slot);
        }
        if (Ended(slot)) {
            Retire(slot);
            continue;
        }
        if (kept != i || next != frame) order_[kept] = {next, slot};
        ++kept;
    }
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(kept), order_.begin() + static_cast<std::ptrdiff_t>(due));
    if (freshFrame_ == frameCount) freshFrom_ -= due - kept;
}

Routine::promise_type& World::Promise(void* frame) {
    return std::coroutine_handle<Routine::promise_type>::from_address(frame).promise();
}

// Resumes a plain coroutine without its record, which is read only if the step did anything
// but wait for the next frame again. Answers the frame the walk keeps for the routine.
inline void* World::ResumeFromFrame(void* frame, std::uint32_t slot) {
    const auto handle = std::coroutine_handle<Routine::promise_type>::from_address(frame);
    walkStepping_ = frame;
    try {
        handle.resume();
    } catch (...) {
        walkStepping_ = nullptr;
        return StepFailed(slot);
    }
    walkStepping_ = nullptr;
    if (handle.promise().wait.kind == Yield::Kind::NextFrame && !handle.done() && !Ended(slot)) return frame;
    return ContinueFromFrame(slot);
}

void* World::StepFailed(std::uint32_t slot) {
    RoutineRecord& record = Slot(slot);
    LogRoutineFailure(std::current_exception());
    Finish(record);
    (void)EndRoutine(record);
    return nullptr;
}

// A new kind of wait, a nested routine, the end, or stopped in its step: the record carries on.
void* World::ContinueFromFrame(std::uint32_t slot) {
    RoutineRecord& record = Slot(slot);
    if (!record.finished) {
        record.inStep = true;
        AdvanceRoutine(record, true);
        record.inStep = false;
    }
    if (record.finished) (void)EndRoutine(record);
    return ScheduledFrame(record);
}

void* World::StepFromRecord(std::uint32_t slot) {
    RoutineRecord& record = Slot(slot);
    bool over = true;
    switch (record.kind) {
        case Yield::Kind::NextFrame:
        case Yield::Kind::Enumerator:
            break;
        case Yield::Kind::GameDelay:
            over = time_.gameTime + kWaitEpsilon >= record.resumeAt;
            break;
        case Yield::Kind::RealDelay:
            over = time_.realTime + kWaitEpsilon >= record.resumeAt;
            break;
        default:
            over = ConditionHolds(record);
            if (record.finished) {
                (void)EndRoutine(record);
                return nullptr;
            }
    }
    if (over) StepRoutine(record);
    return ScheduledFrame(record);
}

// The waits that run code of their own: a condition, a keepWaiting object, another routine.
bool World::ConditionHolds(RoutineRecord& record) {
    const Yield& wait = record.wait;
    bool over = false;
    record.inStep = true;  // the condition lives in the routine's frame and may stop it
    try {
        switch (record.kind) {
            case Yield::Kind::Until:
                over = (*wait.condition)();
                break;
            case Yield::Kind::While:
                over = !(*wait.condition)();
                break;
            case Yield::Kind::KeepWaiting:
                over = !wait.keepWaiting(wait.waiter);
                break;
            case Yield::Kind::Routine:
                over = !IsRunning(wait.routine);
                break;
            default:
                over = true;
        }
    } catch (...) {
        LogRoutineFailure(std::current_exception());
        Finish(record);
    }
    record.inStep = false;
    return over;
}

void World::ArmWait(RoutineRecord& record, const Yield& yield) {
    record.wait = yield;
    record.kind = yield.kind;
    if (yield.kind == Yield::Kind::GameDelay || yield.kind == Yield::Kind::RealDelay) {
        record.resumeAt = (yield.kind == Yield::Kind::GameDelay ? time_.gameTime : time_.realTime) + yield.seconds;
        // The walk reads a plain coroutine's delay from its frame.
        if (record.plain) record.coroutine.promise().wait.delay.resumeAt = record.resumeAt;
    } else if (yield.kind == Yield::Kind::KeepWaiting && yield.waiterObject) {
        MarkTouching(record);
    }
}

void World::StepRoutine(RoutineRecord& record) {
    record.inStep = true;
    AdvanceRoutine(record, false);
    record.inStep = false;
    if (record.finished) (void)EndRoutine(record);
}

void World::AdvanceRoutine(RoutineRecord& record, bool resumed) {
    while (!record.finished) {
        bool more = false;
        // Read only off the fast path: the stack's storage is elsewhere in memory.
        IEnumerator* current = nullptr;
        if (record.plain) {
            // A plain coroutine: resumed directly, its wait read from its promise.
            const auto handle = record.coroutine;
            if (!std::exchange(resumed, false) && !handle.done()) {
                try {
                    handle.resume();
                } catch (...) {
                    LogRoutineFailure(std::current_exception());
                    Finish(record);
                    return;
                }
            }
            more = !handle.done();
            if (more && handle.promise().wait.kind == Yield::Kind::NextFrame && !record.finished) {
                record.kind = Yield::Kind::NextFrame;
                return;
            }
        } else {
            current = record.stack.back().enumerator;
            try {
                more = current->MoveNext();
            } catch (...) {
                LogRoutineFailure(std::current_exception());
                Finish(record);
                return;
            }
        }
        if (record.finished) return;  // stopped by its own step
        if (!more) {
            record.stack.pop_back();
            record.plain = record.coroutine && record.stack.size() == 1;
            if (record.stack.empty()) Finish(record);
            continue;  // the outer routine resumes in the same frame
        }
        const Yield yield = record.plain ? record.coroutine.promise().wait.ToYield()
                                         : (current ? current : record.stack.back().enumerator)->Current();
        if (yield.kind == Yield::Kind::Enumerator && yield.enumerator) {
            if (record.stack.size() >= kMaxNesting) {
                Debug::LogError("Routine nesting is too deep; the routine was stopped");
                Finish(record);
                return;
            }
            // A nested routine takes its first step now.
            record.stack.push_back({yield.enumerator, yield.enumerator->Owner()});
            record.plain = false;
            if (record.stack.back().owner && record.stack.back().owner != record.host) MarkTouching(record);
            continue;
        }
        ArmWait(record, yield);
        return;
    }
}

}  // namespace engine
