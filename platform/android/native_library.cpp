#include "platform/android/native_library.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "platform/android/library_state.hpp"

namespace platform::android {
namespace {

std::string Describe(const engine::java::Value& value) {
    using engine::java::TypeSpec;
    // Null goes first so that the typed reads below have a value to read. Whatever fits none of
    // the listed types is taken to be an object.
    if (value.IsNull()) return "null";
    if (value.Fits(engine::java::types::Boolean())) return value.AsBoolean() ? "true" : "false";
    if (value.Fits(engine::java::types::Int())) return std::to_string(value.AsInt());
    if (value.Fits(engine::java::types::Long())) return std::to_string(value.AsLong());
    if (value.Fits(engine::java::types::Float())) return std::to_string(value.AsFloat());
    if (value.Fits(engine::java::types::String())) return value.AsString();
    if (value.Fits(engine::java::types::StringArray())) {
        std::string joined;
        // The comma goes in front of an entry once there is text before it: "a" and "b" give
        // "[a,b]", and an empty array gives "[]".
        for (const auto& entry : value.AsStringArray()) joined += (joined.empty() ? "" : ",") + entry;
        return "[" + joined + "]";
    }
    return value.AsObject()->className();
}

}  // namespace

LibraryState& Library() { return engine::AppState<LibraryState>(); }

void Record(const std::string& className, const std::string& method, const engine::java::Arguments& arguments) {
    NativeCall call{className, method, {}};
    // The arguments are turned into text before the lock is taken, which keeps the locked part
    // down to one append.
    for (const auto& argument : arguments) call.arguments.push_back(Describe(argument));
    auto& library = Library();
    std::lock_guard lock(library.lock);
    library.calls.push_back(std::move(call));
}

void RecordedStatic(engine::java::ClassDefinition& definition, std::string method,
                    std::vector<engine::java::TypeSpec> parameters, engine::java::TypeSpec returns,
                    engine::java::ClassDefinition::StaticBody body) {
    // The method name is not moved into the call, because the capture beside it needs it too and
    // the order in which arguments are evaluated is not fixed. The wrapper owns its copies, as it
    // outlives this function.
    definition.Static(method, std::move(parameters), std::move(returns),
                      [className = definition.name(), method, body = std::move(body)](const auto& arguments) {
                          Record(className, method, arguments);
                          return body(arguments);
                      });
}

void CallListenerLater(engine::java::ObjectPtr listener, std::string method, engine::java::Arguments arguments) {
    if (!listener) return;
    // The job owns the listener and its arguments, so the caller may drop its own reference at
    // once. After the thread has stopped, the job is dropped.
    Library().thread.Post(
        [listener = std::move(listener), method = std::move(method), arguments = std::move(arguments)] {
            listener->Invoke(method, arguments, engine::java::types::Void());
        });
}

bool InstallNativeLibrary(NativeLibraryOptions options) {
    if (engine::Application::platform() != engine::RuntimePlatform::Android) return false;
    auto& library = Library();
    library.options = std::move(options);
    library.web.Configure(library.options.browserExecutable);
    // The browser and the library's thread end with the application, before anything their
    // listeners reach.
    engine::Application::quitting().Subscribe([] {
        Library().web.Close();
        Library().thread.Stop();
    });
    RegisterBridgeClass();
    RegisterDialogBoxClass();
    RegisterWebViewClasses();
    return true;
}

std::vector<NativeCall> NativeLibrary::Calls() {
    auto& library = Library();
    std::lock_guard lock(library.lock);
    // A copy made under the lock, so the caller can read it while further calls are recorded.
    return library.calls;
}

void NativeLibrary::WaitUntilIdle() { Library().thread.WaitUntilIdle(); }

}  // namespace platform::android
