// The Java bridge as game and SDK code use it: classes opened by name, objects made by
// constructor, static and instance calls by method name with boxed arguments and typed
// results. Every failure is a JavaException.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/java/class_registry.hpp"
#include "engine/java/java_value.hpp"

namespace engine::java {

class JavaObject;

namespace detail {

template <class R>
struct Result;
template <>
struct Result<void> {
    static TypeSpec Spec() { return types::Void(); }
    static void From(const Value&) {}
};
template <>
struct Result<bool> {
    static TypeSpec Spec() { return types::Boolean(); }
    static bool From(const Value& value) { return value.AsBoolean(); }
};
template <>
struct Result<std::int32_t> {
    static TypeSpec Spec() { return types::Int(); }
    static std::int32_t From(const Value& value) { return value.AsInt(); }
};
template <>
struct Result<std::int64_t> {
    static TypeSpec Spec() { return types::Long(); }
    static std::int64_t From(const Value& value) { return value.AsLong(); }
};
template <>
struct Result<float> {
    static TypeSpec Spec() { return types::Float(); }
    static float From(const Value& value) { return value.AsFloat(); }
};
template <>
struct Result<std::string> {
    static TypeSpec Spec() { return types::String(); }
    static std::string From(const Value& value) { return value.AsString(); }
};
template <>
struct Result<std::vector<std::string>> {
    static TypeSpec Spec() { return types::StringArray(); }
    static std::vector<std::string> From(const Value& value) { return value.AsStringArray(); }
};
template <>
struct Result<ObjectPtr> {
    static TypeSpec Spec() { return types::Object("java.lang.Object"); }
    static ObjectPtr From(const Value& value) { return value.IsNull() ? nullptr : value.AsObject(); }
};
// Strings and arrays that may be null.
template <class T>
struct Result<std::optional<T>> {
    static TypeSpec Spec() { return Result<T>::Spec(); }
    static std::optional<T> From(const Value& value) {
        if (value.IsNull()) return std::nullopt;
        return Result<T>::From(value);
    }
};

template <class A>
Value Box(A&& argument);

}  // namespace detail

// A Java class handle. Opening throws java.lang.ClassNotFoundException for an unknown name.
class JavaClass {
public:
    explicit JavaClass(std::string_view name) : definition_(ClassRegistry::Open(name)) {}
    const std::string& name() const { return definition_->name(); }

    template <class R = void, class... A>
    R CallStatic(std::string_view method, A&&... arguments) const {
        const Arguments boxed{detail::Box(std::forward<A>(arguments))...};
        return detail::Result<R>::From(definition_->CallStatic(method, boxed, detail::Result<R>::Spec()));
    }

private:
    std::shared_ptr<const ClassDefinition> definition_;
};

// A Java object handle: made by a class's constructor, or wrapping an object (a proxy, or
// one a Java method returned).
class JavaObject {
public:
    template <class... A>
    explicit JavaObject(std::string_view className, A&&... arguments)
        : object_(ClassRegistry::Open(className)->Construct(Arguments{detail::Box(std::forward<A>(arguments))...})) {}
    static JavaObject Wrap(ObjectPtr object) { return JavaObject(std::move(object), WrapTag{}); }

    const ObjectPtr& handle() const { return object_; }

    // On a null handle: java.lang.NullPointerException.
    template <class R = void, class... A>
    R Call(std::string_view method, A&&... arguments) const {
        const Arguments boxed{detail::Box(std::forward<A>(arguments))...};
        return detail::Result<R>::From(CallBoxed(method, boxed, detail::Result<R>::Spec()));
    }

private:
    struct WrapTag {};
    JavaObject(ObjectPtr object, WrapTag) : object_(std::move(object)) {}
    Value CallBoxed(std::string_view method, const Arguments& arguments, const TypeSpec& returns) const;

    ObjectPtr object_;
};

namespace detail {
template <class A>
Value Box(A&& argument) {
    if constexpr (std::is_same_v<std::remove_cvref_t<A>, JavaObject>)
        return Value(argument.handle());
    else
        return Value(std::forward<A>(argument));
}
}  // namespace detail

}  // namespace engine::java
