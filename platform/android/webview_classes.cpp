// Webview and WebViewActivity. No page is drawn: navigation is offered to the listener,
// as a real web view does before it loads a page, and scripts run against no page.
#include <memory>

#include "engine/core/log.hpp"
#include "platform/android/library_state.hpp"

namespace platform::android {
namespace {

namespace types = engine::java::types;
using engine::java::Arguments;
using engine::java::ObjectPtr;
using engine::java::Value;

// Android answers a script whose value is undefined with the text "null".
constexpr const char* kNoScriptValue = "null";

// The state behind one Java Webview. The listener is null before "init" and after "destroy", and a
// loadUrl in that time is recorded but offered to nobody.
class WebviewObject final : public engine::java::Object {
public:
    WebviewObject() : Object(kWebviewClass) {}
    ObjectPtr listener;  // set by "init" on the caller's thread
};

// The counterpart of RecordedStatic for methods called on a Webview object: it records the call,
// runs the body on that object and returns an empty value, so it suits void methods only. The
// record holds the class and method but not which object was called.
void RecordedMethod(engine::java::ClassDefinition& definition, std::string method,
                    std::vector<engine::java::TypeSpec> parameters,
                    std::function<void(WebviewObject&, const Arguments&)> body) {
    definition.Method<WebviewObject>(method, std::move(parameters), types::Void(),
                                     [method, body = std::move(body)](WebviewObject& self, const Arguments& arguments) {
                                         Record(kWebviewClass, method, arguments);
                                         body(self, arguments);
                                         return Value();
                                     });
}

// Turns a null argument into an empty pointer, which the code that uses the listener can test
// directly.
ObjectPtr ObjectOrNone(const Value& value) { return value.IsNull() ? nullptr : value.AsObject(); }

void RegisterWebview() {
    auto webview = std::make_shared<engine::java::ClassDefinition>(kWebviewClass);
    webview->Constructor<WebviewObject>({}, [](const Arguments& arguments) {
        // "<init>" is the Java machine's own name for a constructor, so creating a view shows up
        // among the recorded calls.
        Record(kWebviewClass, "<init>", arguments);
        return std::make_shared<WebviewObject>();
    });
    RecordedMethod(*webview, "init", {types::Object(kWebviewListener)},
                   [](WebviewObject& self, const Arguments& arguments) { self.listener = ObjectOrNone(arguments[0]); });
    RecordedMethod(*webview, "loadUrl", {types::String()}, [](WebviewObject& self, const Arguments& arguments) {
        if (!self.listener) return;
        // The job takes its own copy of the listener and the address, not of the view. A "destroy"
        // that follows clears only the view's reference, so a navigation already queued still
        // reaches the listener.
        Library().thread.Post([listener = self.listener, url = arguments[0].AsString()] {
            // Invoked directly, not through CallListenerLater, because the listener's Boolean
            // answer is needed: true logs that the app took over, false that the page is loading.
            const bool takenOver = listener->Invoke("OnUrlIntercept", {url}, types::Boolean()).AsBoolean();
            engine::Debug::Log(std::string("Webview: ") + (takenOver ? "the app took over " : "loading ") + url);
        });
    });
    // Has no effect beyond the recorded call, as there is no page to show or hide.
    RecordedMethod(*webview, "setVisible", {types::Boolean()}, [](WebviewObject&, const Arguments&) {});
    RecordedMethod(*webview, "evaluateJavascript", {types::String(), types::Object(kJsEvalResult)},
                   [](WebviewObject&, const Arguments& arguments) {
                       // The script's text is not looked at. The callback hears "null" on the
                       // library's thread, independently of when this call returns, and a null
                       // callback is skipped.
                       CallListenerLater(ObjectOrNone(arguments[1]), "OnResult", {kNoScriptValue});
                   });
    RecordedMethod(*webview, "clearCache", {}, [](WebviewObject&, const Arguments&) {});
    RecordedMethod(*webview, "destroy", {}, [](WebviewObject& self, const Arguments&) { self.listener = nullptr; });
    engine::java::ClassRegistry::Register(std::move(webview));
}

// Registers the activity's two static calls. They share one listener slot, so starting a second
// activity replaces the first one's listener, and starting one with a null listener leaves
// SendActivityMessage answering false.
void RegisterWebViewActivity() {
    auto activity = std::make_shared<engine::java::ClassDefinition>(kWebViewActivityClass);
    RecordedStatic(*activity, "startWebViewActivity", {types::String(), types::Object(kWebViewActivityListener)},
                   types::Void(), [](const Arguments& arguments) {
                       auto& library = Library();
                       // This listener sits in the shared state, unlike a Webview's own, so it is
                       // changed only under the lock.
                       std::lock_guard lock(library.lock);
                       library.activityListener = ObjectOrNone(arguments[1]);
                       return Value();
                   });
    RecordedStatic(*activity, "close", {}, types::Void(), [](const Arguments&) {
        auto& library = Library();
        std::lock_guard lock(library.lock);
        // Later messages are refused from here on, but one already posted still arrives, since its
        // job holds the listener.
        library.activityListener = nullptr;
        return Value();
    });
    engine::java::ClassRegistry::Register(std::move(activity));
}

}  // namespace

void RegisterWebViewClasses() {
    RegisterWebview();
    RegisterWebViewActivity();
}

}  // namespace platform::android
