#include "engine/core/world.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/application.hpp"
#include "engine/core/assert.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time_internal.hpp"

namespace engine {
namespace {
constexpr double kWaitEpsilon = 1e-6;  // absorbs float rounding of wait lengths
constexpr int kAsyncLoadFrames = 30;
constexpr float kHeldProgress = 0.9f;
constexpr std::size_t kMaxNesting = 64;
}  // namespace

struct World::RoutineRecord {
    std::uint64_t id = 0;
    Ref<Behaviour> host;
    const Behaviour* hostRaw = nullptr;
    std::unique_ptr<IEnumerator> owned;
    // What runs, innermost last, with the object each one's steps use, noted while it is
    // there to ask (the destruction check must not touch a step that may be gone).
    struct Nested {
        IEnumerator* enumerator;
        const Object* owner;
    };
    std::vector<Nested> stack;
    Yield wait;
    double resumeAt = 0;
    std::int64_t lastStepFrame = -1;
    bool finished = false;
    bool delayedCall = false;
    bool inStep = false;  // stepping or checking its wait: its frames must stay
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

World::World() : time_(detail::CurrentFrameTime()) {
    routines_.reserve(1024);
    behaviours_.reserve(256);
    behaviourSnapshot_.reserve(256);
}

World::~World() { DestroyAll(); }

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
    object->parent_ = parent;
    if (parent)
        parent->children_.push_back(object);
    else
        roots_.push_back(object);
    return object;
}

void World::ComponentAttached(Component& component) {
    ++structureVersion_;
    if (auto* behaviour = dynamic_cast<Behaviour*>(&component)) behaviours_.push_back(behaviour);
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
        if (auto* behaviour = dynamic_cast<Behaviour*>(component)) world_.BehaviourWoke(*behaviour);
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
    behaviourSnapshot_.assign(behaviours_.begin(), behaviours_.end());
    for (auto* behaviour : behaviourSnapshot_) {
        if (!behaviour->started_ || behaviour->gameObject()->IsDestroying() || !behaviour->isActiveAndEnabled())
            continue;
        if (late)
            Guarded([&] { behaviour->LateUpdate(); });
        else
            Guarded([&] { behaviour->Update(); });
    }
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
            if (auto* behaviour = dynamic_cast<Behaviour*>(component)) {
                std::erase(behaviours_, behaviour);
                std::erase(pendingStart_, behaviour);
            }
            EndRoutinesTouching({component});
            std::erase(pendingComponentDestroy_, component);
            std::erase_if(owner->components_, [&](const auto& owned) { return owned.get() == component; });
            ++structureVersion_;
        }
        while (!pendingDestroy_.empty()) {
            GameObject* object = pendingDestroy_.front();
            pendingDestroy_.erase(pendingDestroy_.begin());
            DestroyNow(object);
        }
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
            std::erase(roots_, current);
        else if (!isDead(current->parent_))
            std::erase(current->parent_->children_, current);
    }
    std::erase_if(behaviours_, [&](Behaviour* b) { return isDead(static_cast<const Component*>(b)); });
    std::erase_if(pendingStart_, [&](Behaviour* b) { return isDead(static_cast<const Component*>(b)); });
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return isDead(o); });
    std::erase_if(pendingComponentDestroy_, [&](Component* c) { return isDead(c); });
    std::erase_if(objects_, [&](const auto& owned) { return isDead(owned.get()); });
    ++structureVersion_;
}

void World::DestroyAll() {
    for (auto* root : std::vector<GameObject*>(roots_)) Destroy(root);
    FlushDestructions();
    for (auto& record : routines_) record->finished = true;
    CompactRoutines();
    asyncLoads_.clear();
}

void World::NotifyApplicationQuit() {
    behaviourSnapshot_.assign(behaviours_.begin(), behaviours_.end());
    for (auto* behaviour : behaviourSnapshot_)
        if (behaviour->awoken_) Guarded([&] { behaviour->OnApplicationQuit(); });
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
    CompactRoutines();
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

RoutineHandle World::StartRoutine(Behaviour& host, std::unique_ptr<IEnumerator> owned, IEnumerator* routine,
                                  bool isDelayedCall) {
    if (!routine) return {};
    if (!host.gameObject() || !host.gameObject()->activeInHierarchy()) {
        Debug::LogError("Routine couldn't be started because the object '" +
                        (host.gameObject() ? host.gameObject()->name() : std::string("?")) + "' is inactive");
        return {};
    }
    auto record = std::make_unique<RoutineRecord>();
    record->id = ++lastRoutineId_;
    record->host.Reset(&host);
    record->hostRaw = &host;
    record->owned = std::move(owned);
    record->stack.reserve(4);
    record->stack.push_back({routine, routine->Owner()});
    record->delayedCall = isDelayedCall;
    RoutineRecord& started = *record;
    routines_.push_back(std::move(record));
    StepRoutine(started);
    return RoutineHandle{started.id};
}

// Ends a routine and hands over its frames, so that their locals go now, while what they
// use is still there. A routine inside its own step keeps them until the step returns.
std::unique_ptr<IEnumerator> World::EndRoutine(RoutineRecord& record) {
    record.finished = true;
    if (record.inStep) return nullptr;
    record.stack.clear();
    return std::move(record.owned);
}

void World::StopRoutine(RoutineHandle handle) {
    for (auto& record : routines_)
        if (record->id == handle.id) {
            EndRoutine(*record).reset();
            return;
        }
}

void World::StopRoutines(const Behaviour& host, bool delayedCallsOnly) {
    // Dropped after the walk: their locals may start or stop routines on the way out.
    std::vector<std::unique_ptr<IEnumerator>> released;
    for (auto& record : routines_)
        if (record->hostRaw == &host && !record->finished && (!delayedCallsOnly || record->delayedCall))
            if (auto frames = EndRoutine(*record)) released.push_back(std::move(frames));
}

void World::EndRoutinesTouching(const std::vector<const Object*>& dead) {
    auto isDead = [&](const Object* p) { return p && std::binary_search(dead.begin(), dead.end(), p); };
    std::vector<std::unique_ptr<IEnumerator>> released;
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        RoutineRecord& record = *routines_[i];
        if (record.stack.empty()) continue;  // its frames are gone already
        if (!isDead(record.hostRaw)) {
            if (record.finished) continue;
            const Object* lost = nullptr;
            for (const auto& nested : record.stack)
                if (isDead(nested.owner)) lost = nested.owner;
            if (!lost && record.wait.kind == Yield::Kind::KeepWaiting && isDead(record.wait.waiterObject))
                lost = record.wait.waiterObject;
            if (!lost) continue;
            Debug::LogError("A routine of '" + NameOf(record.hostRaw) + "' was stopped: '" + NameOf(lost) +
                            "', whose routine it ran or waited for, has been destroyed");
        }
        if (auto frames = EndRoutine(record)) released.push_back(std::move(frames));
    }
}

bool World::IsRunning(RoutineHandle handle) const {
    for (const auto& record : routines_)
        if (record->id == handle.id) return !record->finished;
    return false;
}

std::size_t World::RunningRoutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->finished; }));
}

void World::RunRoutines() {
    const std::size_t count = routines_.size();  // routines started during the walk wait for the next frame
    for (std::size_t i = 0; i < count; ++i) {
        RoutineRecord& record = *routines_[i];
        if (record.finished) continue;
        if (!record.host) {
            EndRoutine(record).reset();
            continue;
        }
        bool over = false;
        record.inStep = true;  // the condition lives in the routine's frame and may stop it
        try {
            over = WaitIsOver(record);
        } catch (const std::exception& error) {
            Debug::LogException(error);
            record.finished = true;
        } catch (...) {
            Debug::LogException("unknown exception in a routine");
            record.finished = true;
        }
        record.inStep = false;
        if (record.finished)
            EndRoutine(record).reset();
        else if (over)
            StepRoutine(record);
    }
    CompactRoutines();
}

bool World::WaitIsOver(const RoutineRecord& record) const {
    if (record.lastStepFrame == time_.frameCount) return false;
    const Yield& wait = record.wait;
    switch (wait.kind) {
        case Yield::Kind::NextFrame:
            return true;
        case Yield::Kind::GameDelay:
            return time_.gameTime + kWaitEpsilon >= record.resumeAt;
        case Yield::Kind::RealDelay:
            return time_.realTime + kWaitEpsilon >= record.resumeAt;
        case Yield::Kind::Until:
            return (*wait.condition)();
        case Yield::Kind::While:
            return !(*wait.condition)();
        case Yield::Kind::KeepWaiting:
            return !wait.keepWaiting(wait.waiter);
        case Yield::Kind::Routine:
            return !IsRunning(wait.routine);
        case Yield::Kind::Enumerator:
            return true;
    }
    return true;
}

void World::ArmWait(RoutineRecord& record, const Yield& yield) {
    record.wait = yield;
    if (yield.kind == Yield::Kind::GameDelay)
        record.resumeAt = time_.gameTime + yield.seconds;
    else if (yield.kind == Yield::Kind::RealDelay)
        record.resumeAt = time_.realTime + yield.seconds;
    record.lastStepFrame = time_.frameCount;
}

void World::StepRoutine(RoutineRecord& record) {
    record.inStep = true;
    AdvanceRoutine(record);
    record.inStep = false;
    if (record.finished) EndRoutine(record).reset();
}

void World::AdvanceRoutine(RoutineRecord& record) {
    while (!record.finished) {
        if (!record.host) {
            record.finished = true;
            return;
        }
        IEnumerator* current = record.stack.back().enumerator;
        bool more = false;
        try {
            more = current->MoveNext();
        } catch (const std::exception& error) {
            Debug::LogException(error);
            record.finished = true;
            return;
        } catch (...) {
            Debug::LogException("unknown exception in a routine");
            record.finished = true;
            return;
        }
        if (record.finished) return;  // stopped by its own step
        if (!more) {
            record.stack.pop_back();
            if (record.stack.empty()) record.finished = true;
            continue;  // the outer routine resumes in the same frame
        }
        const Yield yield = current->Current();
        if (yield.kind == Yield::Kind::Enumerator && yield.enumerator) {
            if (record.stack.size() >= kMaxNesting) {
                Debug::LogError("Routine nesting is too deep; the routine was stopped");
                record.finished = true;
                return;
            }
            // A nested routine takes its first step now.
            record.stack.push_back({yield.enumerator, yield.enumerator->Owner()});
            continue;
        }
        ArmWait(record, yield);
        return;
    }
}

void World::CompactRoutines() {
    std::erase_if(routines_, [](const auto& record) { return record->finished && !record->inStep; });
}

}  // namespace engine
