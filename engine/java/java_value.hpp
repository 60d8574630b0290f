// The values that cross the Java bridge: boxed arguments and results, Java objects and
// proxies, and the one exception type that carries a Java error to C++ callers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine::java {

// A Java error (a missing class or method, wrong argument types, an exception thrown by
// a Java method) as the caller sees it: the Java exception class and its message.
class JavaException : public std::runtime_error {
public:
    JavaException(std::string javaClass, std::string message);
    const std::string& javaClass() const { return javaClass_; }
    const std::string& message() const { return message_; }

private:
    std::string javaClass_;
    std::string message_;
};

enum class JavaType { Void, Boolean, Int, Long, Float, String, StringArray, Object };

// A parameter or result type; objects name the class or interface they must be.
struct TypeSpec {
    JavaType type = JavaType::Void;
    std::string className;  // objects only

    // The JNI descriptor ("Z", "Ljava/lang/String;", ...), as Java error messages show it.
    std::string Descriptor() const;
};

namespace types {
inline TypeSpec Void() { return {JavaType::Void, {}}; }
inline TypeSpec Boolean() { return {JavaType::Boolean, {}}; }
inline TypeSpec Int() { return {JavaType::Int, {}}; }
inline TypeSpec Long() { return {JavaType::Long, {}}; }
inline TypeSpec Float() { return {JavaType::Float, {}}; }
inline TypeSpec String() { return {JavaType::String, {}}; }
inline TypeSpec StringArray() { return {JavaType::StringArray, {}}; }
inline TypeSpec Object(std::string className) { return {JavaType::Object, std::move(className)}; }
}  // namespace types

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// One boxed value: Java null, a boolean, a 32- or 64-bit integer, a float, a string, an
// array of strings or an object (proxies included).
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool flag) : value_(flag) {}
    Value(std::int32_t number) : value_(number) {}
    Value(std::int64_t number) : value_(number) {}
    Value(float number) : value_(number) {}
    Value(std::string text) : value_(std::move(text)) {}
    Value(std::string_view text) : value_(std::string(text)) {}
    Value(const char* text) : value_(std::string(text)) {}
    Value(std::vector<std::string> texts) : value_(std::move(texts)) {}
    template <class T>
    requires std::is_base_of_v<Object, T> Value(std::shared_ptr<T> object) {
        if (object) value_ = ObjectPtr(std::move(object));
    }
    // Java has no unsigned or double arguments here: box as one of the types above.
    template <class T>
    Value(T) = delete;

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    // Whether this value may be passed where `spec` is expected (null fits every reference).
    bool Fits(const TypeSpec& spec) const;
    // The descriptor of this value's own type, for error messages.
    std::string Descriptor() const;

    // The contents as `T`; a Java ClassCastException (or NullPointerException) otherwise.
    bool AsBoolean() const;
    std::int32_t AsInt() const;
    std::int64_t AsLong() const;
    float AsFloat() const;
    const std::string& AsString() const;
    const std::vector<std::string>& AsStringArray() const;
    const ObjectPtr& AsObject() const;

private:
    template <class T>
    const T& Get(const char* javaType) const;

    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, std::string, std::vector<std::string>,
                 ObjectPtr>
        value_;
};

using Arguments = std::vector<Value>;

class ClassDefinition;

// A Java object. Objects made by a registered class's constructor answer instance calls
// through that class; proxies answer through their own handlers.
class Object {
public:
    explicit Object(std::string className) : className_(std::move(className)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& className() const { return className_; }
    virtual bool IsInstanceOf(std::string_view name) const;
    // Calls the instance method `method` with `arguments`, which must return `returns`.
    virtual Value Invoke(std::string_view method, const Arguments& arguments, const TypeSpec& returns);

private:
    friend class ClassDefinition;
    std::string className_;
    std::shared_ptr<const ClassDefinition> definition_;
};

// An object that implements a Java interface on behalf of C++ code. The Java side calls
// its methods by name, often on threads of its own: handlers are set in the constructor
// and never changed, so those threads only read them.
class Proxy : public Object {
public:
    using Handler = std::function<Value(const Arguments&)>;

    explicit Proxy(std::string interfaceName) : Object(std::move(interfaceName)) {}
    const std::string& interfaceName() const { return className(); }
    // A method the proxy does not implement raises java.lang.NoSuchMethodError.
    Value Invoke(std::string_view method, const Arguments& arguments, const TypeSpec& returns) override;

protected:
    void Implement(std::string method, Handler handler);

private:
    std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace engine::java
