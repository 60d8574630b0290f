/*
 * Checks, unpacks and describes boxed values, and dispatches instance calls on objects. A call
 * arrives at the virtual Invoke: a plain object hands it to its class definition, while a proxy
 * looks up its own handler and checks the result against the requested type. Values are matched by
 * the exact alternative they hold, with no conversion between number types, and reading the wrong
 * one raises a JavaException.
 */
#include "engine/java/java_value.hpp"

#include <algorithm>

#include "engine/java/class_registry.hpp"

namespace engine::java {
namespace {

// Works on its own copy of the name: java.lang.Object becomes Ljava/lang/Object; with dots turned
// to slashes.
std::string ObjectDescriptor(std::string className) {
    std::replace(className.begin(), className.end(), '.', '/');
    return "L" + className + ";";
}

const char* kClassCast = "java.lang.ClassCastException";

}  // namespace

// The base class is initialised before the members, so what() is composed from both strings before
// they are moved away.
JavaException::JavaException(std::string javaClass, std::string message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)), message_(std::move(message)) {}

std::string TypeSpec::Descriptor() const {
    switch (type) {
        case JavaType::Void:
            return "V";
        case JavaType::Boolean:
            return "Z";
        case JavaType::Int:
            return "I";
        case JavaType::Long:
            return "J";
        case JavaType::Float:
            return "F";
        case JavaType::String:
            return "Ljava/lang/String;";
        case JavaType::StringArray:
            return "[Ljava/lang/String;";
        case JavaType::Object:
            return ObjectDescriptor(className);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "V";
}

// Primitives need the exact alternative: a 32-bit integer does not fit Long, and null fits no
// primitive.
bool Value::Fits(const TypeSpec& spec) const {
    switch (spec.type) {
        case JavaType::Void:
            // Nothing fits Void, not even null, so a caller that expects no result has to test for
            // Void first, as Proxy::Invoke does.
            return false;
        case JavaType::Boolean:
            return std::holds_alternative<bool>(value_);
        case JavaType::Int:
            return std::holds_alternative<std::int32_t>(value_);
        case JavaType::Long:
            return std::holds_alternative<std::int64_t>(value_);
        case JavaType::Float:
            return std::holds_alternative<float>(value_);
        case JavaType::String:
            return IsNull() || std::holds_alternative<std::string>(value_);
        case JavaType::StringArray:
            return IsNull() || std::holds_alternative<std::vector<std::string>>(value_);
        case JavaType::Object:
            if (IsNull()) return true;
            // The constructor boxes a null pointer as monostate, so IsNull above catches it before
            // this dereference. IsInstanceOf is virtual, so a subclass can accept further names.
            if (const auto* object = std::get_if<ObjectPtr>(&value_)) return (*object)->IsInstanceOf(spec.className);
            return false;
    }
    return false;
}

std::string Value::Descriptor() const {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            // Null carries no type of its own and is shown as a plain Object.
            if constexpr (std::is_same_v<T, std::monostate>) return "Ljava/lang/Object;";
            if constexpr (std::is_same_v<T, bool>) return "Z";
            if constexpr (std::is_same_v<T, std::int32_t>) return "I";
            if constexpr (std::is_same_v<T, std::int64_t>) return "J";
            if constexpr (std::is_same_v<T, float>) return "F";
            if constexpr (std::is_same_v<T, std::string>) return "Ljava/lang/String;";
            if constexpr (std::is_same_v<T, std::vector<std::string>>) return "[Ljava/lang/String;";
            if constexpr (std::is_same_v<T, ObjectPtr>) return ObjectDescriptor(held->className());
        },
        value_);
}

// Tells null apart from a wrong type: AsInt on null raises NullPointerException, on a string a
// ClassCastException saying "Ljava/lang/String; cannot be cast to int". The reference returned
// points into this Value and must not outlive it.
template <class T>
const T& Value::Get(const char* javaType) const {
    if (const auto* held = std::get_if<T>(&value_)) return *held;
    if (IsNull())
        throw JavaException("java.lang.NullPointerException",
                            std::string("null where a ") + javaType + " was expected");
    throw JavaException(kClassCast, Descriptor() + " cannot be cast to " + javaType);
}

bool Value::AsBoolean() const { return Get<bool>("boolean"); }
std::int32_t Value::AsInt() const { return Get<std::int32_t>("int"); }
std::int64_t Value::AsLong() const { return Get<std::int64_t>("long"); }
float Value::AsFloat() const { return Get<float>("float"); }
const std::string& Value::AsString() const { return Get<std::string>("java.lang.String"); }
const std::vector<std::string>& Value::AsStringArray() const {
    return Get<std::vector<std::string>>("java.lang.String[]");
}
// Null throws here too, which is why Result<ObjectPtr> tests IsNull before calling this.
const ObjectPtr& Value::AsObject() const { return Get<ObjectPtr>("java.lang.Object"); }

// Compares names only: no superclass or interface is looked up, so a type that should pass for
// another must override this.
bool Object::IsInstanceOf(std::string_view name) const { return name == className_ || name == "java.lang.Object"; }

Value Object::Invoke(std::string_view method, const Arguments& arguments, const TypeSpec& returns) {
    // Only ClassDefinition, as a friend, can set definition_; an object without one has no methods
    // to call.
    if (!definition_)
        throw JavaException("java.lang.NoSuchMethodError",
                            "no method with name='" + std::string(method) + "' in class " + className_);
    return definition_->CallInstance(*this, method, arguments, returns);
}

// Handlers are keyed by name alone, so a second one for the same name replaces the first, and
// overloads share one handler that must inspect its arguments.
void Proxy::Implement(std::string method, Handler handler) { handlers_[std::move(method)] = std::move(handler); }

Value Proxy::Invoke(std::string_view method, const Arguments& arguments, const TypeSpec& returns) {
    const auto handler = handlers_.find(std::string(method));
    if (handler == handlers_.end())
        throw JavaException("java.lang.NoSuchMethodError",
                            "proxy of " + interfaceName() + " does not implement '" + std::string(method) + "'");
    // Errors thrown by the handler leave here as JavaException, so C++ exception types do not
    // reach the caller.
    Value result = RunAsJava([&] { return handler->second(arguments); });
    if (returns.type != JavaType::Void && !result.Fits(returns))
        throw JavaException(kClassCast, "proxy method '" + std::string(method) + "' returned " + result.Descriptor() +
                                            " where " + returns.Descriptor() + " was expected");
    return result;
}

}  // namespace engine::java
