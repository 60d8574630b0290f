// Screen objects, their components and weak references to both. Objects belong to the
// world and to the scene that was active when they were made; destruction takes effect
// at the end of the frame, after which every Ref to them reads as empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

class Behaviour;
class GameObject;
class World;

// Identity shared by objects and components: a name and a liveness token for Ref.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // A weak token that expires when this object is really destroyed.
    std::weak_ptr<const void> AliveToken() const { return alive_; }
    // This object as a behaviour, or none: the world asks it of every component it attaches,
    // wakes and destroys, where a cast through the hierarchy would compare type names.
    virtual Behaviour* AsBehaviour() { return nullptr; }
    virtual const Behaviour* AsBehaviour() const { return nullptr; }

private:
    std::shared_ptr<const void> alive_;
};

// A weak reference: reads as empty once its target has been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    void Reset(T* target = nullptr) {
        target_ = target;
        alive_ = target ? static_cast<const Object*>(target)->AliveToken() : std::weak_ptr<const void>{};
    }
    T* Get() const { return target_ && !alive_.expired() ? target_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* target_ = nullptr;
    std::weak_ptr<const void> alive_;
};

// Position, rotation and scale relative to the parent object.
struct Transform {
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::One();
};

class Component : public Object {
public:
    GameObject* gameObject() const { return gameObject_; }
    // Type name used by the inspector and the driver ("MainMenuHandler").
    virtual std::string_view TypeName() const = 0;
    // The tag of the most derived class declared with ENGINE_COMPONENT (none without one).
    virtual const void* TypeTag() const { return nullptr; }

protected:
    friend class GameObject;
    friend class World;
    // Called once when the component is created on an object (or when the object is
    // first activated); `Behaviour` turns this into its lifecycle hooks.
    virtual void Attached() {}
    virtual void ActiveChanged(bool /*active*/) {}
    virtual void Destroying() {}

private:
    GameObject* gameObject_ = nullptr;
};

// Declares the type name of a component class.
#define ENGINE_COMPONENT(TypeNameLiteral)                                  \
public:                                                                    \
    static constexpr char kComponentTypeTag = 0;                           \
    std::string_view TypeName() const override { return TypeNameLiteral; } \
    const void* TypeTag() const override { return &kComponentTypeTag; }

namespace detail {
// A final class that declares its own ENGINE_COMPONENT: an exact tag match finds it,
// without a cast through the class hierarchy.
template <class T>
concept TaggedFinalComponent = std::is_final_v<T> && requires {
    T::kComponentTypeTag;
} && std::is_same_v<decltype(&T::TypeTag), const void* (T::*)() const>;
}  // namespace detail

class GameObject : public Object {
public:
    // Creates an active object under `parent` (or at the root of the active scene).
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Marks the object, its children and components for destruction at the end of the frame.
    static void Destroy(GameObject* object);
    static void Destroy(Component* component);
    // The first active object with this name in the loaded scenes (roots and children).
    static GameObject* Find(std::string_view name);
    // Keeps a root object (and its children) alive across scene loads.
    static void DontDestroyOnLoad(GameObject* object);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsDestroying() const { return destroying_; }
    bool SurvivesSceneLoad() const;

    GameObject* parent() const { return parent_; }
    void SetParent(GameObject* parent);
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* FindChild(std::string_view name) const;  // direct children only
    // Depth-first search of this object's subtree (itself excluded) by name.
    GameObject* FindInChildren(std::string_view name) const;

    Transform transform;
    // The position in world space (parents' positions and scales applied).
    Vector3 WorldPosition() const;
    void SetWorldPosition(Vector3 position);

    std::string tag;
    int layer = 0;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        if constexpr (detail::TaggedFinalComponent<std::remove_const_t<T>>) {
            for (const auto& component : components_)
                if (component->TypeTag() == &T::kComponentTypeTag) return static_cast<T*>(component.get());
        } else {
            for (const auto& component : components_)
                if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
        }
        return nullptr;
    }
    // This object first, then its subtree depth-first; inactive objects are included
    // only when `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* own = GetComponent<T>()) return own;
        for (auto* child : children_)
            if (auto* found = child->GetComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& component : components_)
            if (auto* typed = dynamic_cast<T*>(component.get())) out.push_back(typed);
        for (auto* child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    GameObject(std::string name, World& world);
    void Attach(std::unique_ptr<Component> component);
    void PropagateActive(bool active);
    // Recomputes the hierarchy flag of this object and its subtree from the parents.
    void RefreshActiveInHierarchy();

    World& world_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    std::size_t worldSlot_ =
        0;  // position in the world's object list  // kept by SetActive and SetParent: read for every hook and hit
    bool destroying_ = false;
    bool survivesSceneLoad_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
