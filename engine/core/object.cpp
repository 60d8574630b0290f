/*
 * Keeps the tree of objects: parent links, active state, name lookup and positions, with creation
 * and destruction handed to the World. Each object caches whether it is active in the hierarchy.
 * SetActive and SetParent refresh that cache for the whole subtree before they notify components,
 * so hooks see settled flags.
 */
#include "engine/core/object.hpp"

#include <algorithm>

#include "engine/core/assert.hpp"
#include "engine/core/world.hpp"

namespace engine {
// Only the lifetime of this allocation matters, not its value: weak tokens taken from it expire
// when the object goes.
Object::Object() : alive_(std::make_shared<int>(0)) {}
Object::~Object() = default;

GameObject::GameObject(std::string name, World& world) : world_(world), name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return World::Current().CreateObject(std::move(name), parent);
}

void GameObject::Destroy(GameObject* object) {
    if (object) object->world_.Destroy(object);
}

void GameObject::Destroy(Component* component) {
    if (component && component->gameObject()) component->gameObject()->world_.Destroy(component);
}

GameObject* GameObject::Find(std::string_view name) {
    auto* world = World::CurrentOrNull();
    return world ? world->Find(name) : nullptr;
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    while (object->parent_) object = object->parent_;
    // The flag is stored on the root because SurvivesSceneLoad reads it only there; a child later
    // moved under another root follows that root's flag.
    object->survivesSceneLoad_ = true;
}

bool GameObject::SurvivesSceneLoad() const {
    const GameObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->survivesSceneLoad_;
}

void GameObject::RefreshActiveInHierarchy() {
    // Relies on the parent's flag being up to date, hence the walk from the top down.
    activeInHierarchy_ = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    for (auto* child : children_) child->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    ++world_.structureVersion_;
    const bool before = activeInHierarchy();
    activeSelf_ = active;
    RefreshActiveInHierarchy();
    const bool after = activeInHierarchy();
    // Switching on an object under an inactive parent changes activeSelf_ alone: before and after
    // are both false, so no hook runs.
    if (before != after) PropagateActive(after);
}

void GameObject::PropagateActive(bool active) {
    // Index walk: hooks may add components or children while we go.
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->ActiveChanged(active);
    // A child that is itself switched off was inactive before and stays so, which means its
    // subtree has no change to hear about.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->activeSelf_) children_[i]->PropagateActive(active);
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so parenting an object to itself is caught too. A
    // null parent skips the loop and makes the object a root.
    for (auto* ancestor = parent; ancestor; ancestor = ancestor->parent_)
        ENGINE_ASSERT(ancestor != this, "SetParent: an object cannot become its own descendant; pick another parent");
    const bool before = activeInHierarchy();
    ++world_.structureVersion_;
    auto& roots = world_.roots_;
    if (parent_)
        std::erase(parent_->children_, this);
    else
        std::erase(roots, this);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    else
        roots.push_back(this);
    RefreshActiveInHierarchy();
    // Marked, and out of a marked subtree: it still goes, on its own.
    auto& pending = world_.pendingDestroy_;
    // Under a parent that is also being destroyed no separate entry is needed, and the search
    // prevents a second one.
    if (destroying_ && !(parent_ && parent_->destroying_) &&
        std::find(pending.begin(), pending.end(), this) == pending.end())
        pending.push_back(this);
    const bool after = activeInHierarchy();
    // Comes last because hooks run arbitrary component code, which must find the links and flags
    // finished.
    if (before != after) PropagateActive(after);
}

GameObject* GameObject::FindChild(std::string_view name) const {
    for (auto* child : children_)
        if (child->name_ == name) return child;
    return nullptr;
}

GameObject* GameObject::FindInChildren(std::string_view name) const {
    for (auto* child : children_) {
        if (child->name_ == name) return child;
        if (auto* found = child->FindInChildren(name)) return found;
    }
    return nullptr;
}

// Climbs from the object to its root, scaling before adding each offset. Local x 3 under a parent
// at 10 with scale 2 gives 3 * 2 + 10 = 16.
Vector3 GameObject::WorldPosition() const {
    Vector3 position = transform.localPosition;
    for (const GameObject* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
        const auto& t = ancestor->transform;
        position = {position.x * t.localScale.x, position.y * t.localScale.y, position.z * t.localScale.z};
        position = position + t.localPosition;
    }
    return position;
}

void GameObject::SetWorldPosition(Vector3 position) {
    const Vector3 parentPosition = parent_ ? parent_->WorldPosition() : Vector3{};
    Vector3 scale = Vector3::One();
    for (const GameObject* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        scale = {scale.x * ancestor->transform.localScale.x, scale.y * ancestor->transform.localScale.y,
                 scale.z * ancestor->transform.localScale.z};
    const Vector3 local = position - parentPosition;
    // Undoes WorldPosition: 16 under that same parent gives (16 - 10) / 2 = 3. An axis with zero
    // scale gets 0 instead of a division by zero.
    transform.localPosition = {scale.x ? local.x / scale.x : 0, scale.y ? local.y / scale.y : 0,
                               scale.z ? local.z / scale.z : 0};
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    // The owner is set before the world is told, so gameObject() already works there.
    component->gameObject_ = this;
    Component& attached = *component;
    components_.push_back(std::move(component));
    world_.ComponentAttached(attached);
}

}  // namespace engine
