/*
 * Keeps class definitions by name and runs their bodies the way a Java call would behave. A caller
 * opens a definition, which then picks a static method, constructor or instance method by name,
 * argument types and result kind. The body runs through RunAsJava, so failures reach the caller as
 * JavaException. The registry's lock guards only the name table and is not held while a body runs.
 */
#include "engine/java/class_registry.hpp"

#include <map>
#include <mutex>

#include "engine/core/app_state.hpp"

namespace engine::java {
namespace {

// `classes` may be touched only with `lock` held. The transparent comparator lets lookups use a
// string_view without building a string.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const ClassDefinition>, std::less<>> classes;
};

Registry& CurrentRegistry() { return AppState<Registry>(); }

// Built from the arguments actually passed, so the error message shows what the caller asked for
// and not what the class declares.
std::string CallDescriptor(const Arguments& arguments, const TypeSpec& returns) {
    std::string descriptor = "(";
    for (const auto& argument : arguments) descriptor += argument.Descriptor();
    return descriptor + ")" + returns.Descriptor();
}

bool Matches(const std::vector<TypeSpec>& parameters, const Arguments& arguments) {
    if (parameters.size() != arguments.size()) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (!arguments[i].Fits(parameters[i])) return false;
    return true;
}

}  // namespace

// JavaException is caught first and rethrown as it is; the handlers below would otherwise replace
// its class name with RuntimeException.
Value RunAsJava(const std::function<Value()>& body) {
    try {
        return body();
    } catch (const JavaException&) {
        throw;
    } catch (const std::exception& error) {
        throw JavaException("java.lang.RuntimeException", error.what());
    } catch (...) {
        throw JavaException("java.lang.RuntimeException", "unknown error");
    }
}

// Wraps the body to share the signature of instance methods, ignoring the object pointer, which is
// null for static calls. Returns the definition so that calls can be chained.
ClassDefinition& ClassDefinition::Static(std::string method, std::vector<TypeSpec> parameters, TypeSpec returns,
                                         StaticBody body) {
    statics_.push_back({std::move(method), std::move(parameters), std::move(returns),
                        [body = std::move(body)](Object*, const Arguments& arguments) { return body(arguments); }});
    return *this;
}

const ClassDefinition::Member& ClassDefinition::Find(const std::vector<Member>& members, std::string_view kind,
                                                     std::string_view method, const Arguments& arguments,
                                                     const TypeSpec& returns) const {
    // The first match in the order of adding wins, so of two overloads that both fit the arguments
    // the earlier one is called.
    for (const auto& member : members) {
        // Results are matched by kind: any object result serves a caller that asks for an object.
        if (member.name == method && member.returns.type == returns.type && Matches(member.parameters, arguments))
            return member;
    }
    throw JavaException("java.lang.NoSuchMethodError", "no " + std::string(kind) + " with name='" +
                                                           std::string(method) + "' signature='" +
                                                           CallDescriptor(arguments, returns) + "' in class " + name_);
}

Value ClassDefinition::CallStatic(std::string_view method, const Arguments& arguments, const TypeSpec& returns) const {
    const Member& member = Find(statics_, "static method", method, arguments, returns);
    return RunAsJava([&] { return member.body(nullptr, arguments); });
}

ObjectPtr ClassDefinition::Construct(const Arguments& arguments) const {
    // Constructors are looked up as "<init>" with a void result, although their body returns the
    // new object.
    const Member& member = Find(constructors_, "constructor", "<init>", arguments, types::Void());
    ObjectPtr object = RunAsJava([&] { return member.body(nullptr, arguments); }).AsObject();
    // Set once the body has returned. shared_from_this needs the definition to be owned by a
    // shared_ptr and throws otherwise.
    object->definition_ = shared_from_this();
    return object;
}

Value ClassDefinition::CallInstance(Object& self, std::string_view method, const Arguments& arguments,
                                    const TypeSpec& returns) const {
    const Member& member = Find(methods_, "method", method, arguments, returns);
    return RunAsJava([&] { return member.body(&self, arguments); });
}

// Registering a name again replaces its definition; a caller that opened the earlier one still
// holds it.
void ClassRegistry::Register(std::shared_ptr<const ClassDefinition> definition) {
    auto& registry = CurrentRegistry();
    std::lock_guard lock(registry.lock);
    const std::string name = definition->name();
    registry.classes[name] = std::move(definition);
}

void ClassRegistry::Unregister(std::string_view name) {
    auto& registry = CurrentRegistry();
    std::lock_guard lock(registry.lock);
    if (const auto found = registry.classes.find(name); found != registry.classes.end()) registry.classes.erase(found);
}

// Returns a shared pointer copied under the lock, so the definition stays valid even if its name
// is unregistered meanwhile.
std::shared_ptr<const ClassDefinition> ClassRegistry::Open(std::string_view name) {
    auto& registry = CurrentRegistry();
    std::lock_guard lock(registry.lock);
    const auto found = registry.classes.find(name);
    if (found == registry.classes.end()) throw JavaException("java.lang.ClassNotFoundException", std::string(name));
    return found->second;
}

// The answer can be out of date once the lock is released, so Open may still throw after a true
// result.
bool ClassRegistry::IsRegistered(std::string_view name) {
    auto& registry = CurrentRegistry();
    std::lock_guard lock(registry.lock);
    return registry.classes.find(name) != registry.classes.end();
}

}  // namespace engine::java
