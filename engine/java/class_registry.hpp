// Java classes written in C++ and the per-application registry that serves them by name.
// What is registered stands for the Java code on the device: nothing off a phone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/java/java_value.hpp"

namespace engine::java {

class ClassDefinition : public std::enable_shared_from_this<ClassDefinition> {
public:
    using StaticBody = std::function<Value(const Arguments&)>;

    explicit ClassDefinition(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Declaring: overloads share a name and differ in their parameters.
    ClassDefinition& Static(std::string method, std::vector<TypeSpec> parameters, TypeSpec returns, StaticBody body);
    template <class Self>
    ClassDefinition& Constructor(std::vector<TypeSpec> parameters,
                                 std::function<std::shared_ptr<Self>(const Arguments&)> make) {
        constructors_.push_back(
            {"<init>", std::move(parameters), types::Void(),
             [make = std::move(make)](Object*, const Arguments& arguments) { return Value(make(arguments)); }});
        return *this;
    }
    // `Self` is the C++ class of the objects this class's constructors make.
    template <class Self>
    ClassDefinition& Method(std::string method, std::vector<TypeSpec> parameters, TypeSpec returns,
                            std::function<Value(Self&, const Arguments&)> body) {
        methods_.push_back({std::move(method), std::move(parameters), std::move(returns),
                            [body = std::move(body)](Object* self, const Arguments& arguments) {
                                return body(static_cast<Self&>(*self), arguments);
                            }});
        return *this;
    }

    // Calling, as the bridge does: a JavaException for a missing method, arguments that fit
    // no overload, a result of another type, or an error the method raises.
    Value CallStatic(std::string_view method, const Arguments& arguments, const TypeSpec& returns) const;
    ObjectPtr Construct(const Arguments& arguments) const;
    Value CallInstance(Object& self, std::string_view method, const Arguments& arguments,
                       const TypeSpec& returns) const;

private:
    struct Member {
        std::string name;
        std::vector<TypeSpec> parameters;
        TypeSpec returns;
        std::function<Value(Object*, const Arguments&)> body;
    };
    const Member& Find(const std::vector<Member>& members, std::string_view kind, std::string_view method,
                       const Arguments& arguments, const TypeSpec& returns) const;

    std::string name_;
    std::vector<Member> statics_;
    std::vector<Member> constructors_;
    std::vector<Member> methods_;
};

// The running application's Java classes.
class ClassRegistry {
public:
    // Replaces a class of the same name.
    static void Register(std::shared_ptr<const ClassDefinition> definition);
    static void Unregister(std::string_view name);
    // A java.lang.ClassNotFoundException when nothing of that name is registered.
    static std::shared_ptr<const ClassDefinition> Open(std::string_view name);
    static bool IsRegistered(std::string_view name);
};

// Runs `body` as a Java method would: anything it throws reaches the caller as a
// JavaException (a C++ error as java.lang.RuntimeException).
Value RunAsJava(const std::function<Value()>& body);

}  // namespace engine::java
