// Inside the library: its per-application state and the registration of each class.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/java/class_registry.hpp"
#include "platform/android/callback_thread.hpp"
#include "platform/android/native_library.hpp"
#include "platform/android/web_engine.hpp"

namespace platform::android {

struct LibraryState {
    NativeLibraryOptions options;
    std::mutex lock;  // guards what follows; the library thread and the main thread share it
    std::vector<NativeCall> calls;
    CallbackThread thread;
    // Main thread only. Declared after the thread, so it ends first: no page posts to a
    // thread that has gone.
    WebEngine web{thread};
    std::shared_ptr<WebPage> activityPage;  // none while no activity is open
};

LibraryState& Library();

// Declares a static method whose every call is recorded before `body` runs.
void RecordedStatic(engine::java::ClassDefinition& definition, std::string method,
                    std::vector<engine::java::TypeSpec> parameters, engine::java::TypeSpec returns,
                    engine::java::ClassDefinition::StaticBody body);
void Record(const std::string& className, const std::string& method, const engine::java::Arguments& arguments);

// Calls a listener's method on the library's thread.
void CallListenerLater(engine::java::ObjectPtr listener, std::string method, engine::java::Arguments arguments);

void RegisterBridgeClass();
void RegisterDialogBoxClass();
void RegisterWebViewClasses();

}  // namespace platform::android
