/*
 * Passes instance calls on to the held object's virtual Invoke, raising a Java
 * NullPointerException before an empty handle is dereferenced.
 */
#include "engine/java/java_bridge.hpp"

namespace engine::java {

Value JavaObject::CallBoxed(std::string_view method, const Arguments& arguments, const TypeSpec& returns) const {
    if (!object_)
        throw JavaException("java.lang.NullPointerException", "method '" + std::string(method) + "' called on null");
    return object_->Invoke(method, arguments, returns);
}

}  // namespace engine::java
