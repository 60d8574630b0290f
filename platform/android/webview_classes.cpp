// Webview and WebViewActivity, on the library's web engine: each is a tab of a headless
// browser. A Webview offers the navigations its page makes to its listener (the URL the
// app loads itself is loaded) and does not load what the listener takes over; the
// activity shows one page over the whole window until it is closed or Back is pressed.
#include <memory>

#include "engine/core/main_thread.hpp"
#include "platform/android/library_state.hpp"

namespace platform::android {
namespace {

namespace types = engine::java::types;
using engine::java::Arguments;
using engine::java::ObjectPtr;
using engine::java::Value;

class WebviewObject final : public engine::java::Object {
public:
    explicit WebviewObject(std::shared_ptr<WebPage> page) : Object(kWebviewClass), page(std::move(page)) {}
    // A web view let go without "destroy" does not leave its page open.
    ~WebviewObject() override {
        if (engine::MainThread::IsCurrent()) page->Close();
    }
    const std::shared_ptr<WebPage> page;
};

void RecordedMethod(engine::java::ClassDefinition& definition, std::string method,
                    std::vector<engine::java::TypeSpec> parameters,
                    std::function<void(WebPage&, const Arguments&)> body) {
    definition.Method<WebviewObject>(method, std::move(parameters), types::Void(),
                                     [method, body = std::move(body)](WebviewObject& self, const Arguments& arguments) {
                                         Record(kWebviewClass, method, arguments);
                                         body(*self.page, arguments);
                                         return Value();
                                     });
}

// Turns a null argument into an empty pointer, which the code that uses the listener can test
// directly.
ObjectPtr ObjectOrNone(const Value& value) { return value.IsNull() ? nullptr : value.AsObject(); }

// Views belong to the thread that made them, on Android as here.
void CheckMainThread() {
    if (!engine::MainThread::IsCurrent())
        throw engine::java::JavaException("android.view.ViewRootImpl$CalledFromWrongThreadException",
                                          "Only the original thread that created a view hierarchy can touch its views.");
}

void RegisterWebview() {
    auto webview = std::make_shared<engine::java::ClassDefinition>(kWebviewClass);
    webview->Constructor<WebviewObject>({}, [](const Arguments& arguments) {
        Record(kWebviewClass, "<init>", arguments);
        return std::make_shared<WebviewObject>(Library().web.OpenPage(PageKind::Embedded));
    });
    RecordedMethod(*webview, "init", {types::Object(kWebviewListener)},
                   [](WebPage& page, const Arguments& arguments) { page.SetListener(ObjectOrNone(arguments[0])); });
    RecordedMethod(*webview, "loadUrl", {types::String()}, [](WebPage& page, const Arguments& arguments) {
        page.CheckUsable();
        page.Load(arguments[0].AsString());
    });
    RecordedMethod(*webview, "setVisible", {types::Boolean()}, [](WebPage& page, const Arguments& arguments) {
        CheckMainThread();
        page.CheckUsable();
        page.SetVisible(arguments[0].AsBoolean());
    });
    RecordedMethod(*webview, "evaluateJavascript", {types::String(), types::Object(kJsEvalResult)},
                   [](WebPage& page, const Arguments& arguments) {
                       page.CheckUsable();
                       page.Evaluate(arguments[0].AsString(), ObjectOrNone(arguments[1]));
                   });
    RecordedMethod(*webview, "clearCache", {}, [](WebPage& page, const Arguments&) {
        page.CheckUsable();
        page.ClearCache();
    });
    RecordedMethod(*webview, "destroy", {}, [](WebPage& page, const Arguments&) {
        CheckMainThread();
        page.Close();
    });
    engine::java::ClassRegistry::Register(std::move(webview));
}

void CloseActivity() {
    auto& library = Library();
    std::shared_ptr<WebPage> page;
    {
        std::lock_guard lock(library.lock);
        page = std::move(library.activityPage);
    }
    if (page) page->Close();
}

void RegisterWebViewActivity() {
    auto activity = std::make_shared<engine::java::ClassDefinition>(kWebViewActivityClass);
    RecordedStatic(*activity, "startWebViewActivity", {types::String(), types::Object(kWebViewActivityListener)},
                   types::Void(), [](const Arguments& arguments) {
                       CheckMainThread();
                       // One activity at a time: a new one takes the place of the one shown.
                       CloseActivity();
                       auto page = Library().web.OpenPage(PageKind::Activity);
                       page->SetListener(ObjectOrNone(arguments[1]));
                       page->Load(arguments[0].AsString());
                       // Back closes an activity.
                       page->SetVisible(true, [] { CloseActivity(); });
                       auto& library = Library();
                       std::lock_guard lock(library.lock);
                       library.activityPage = std::move(page);
                       return Value();
                   });
    RecordedStatic(*activity, "close", {}, types::Void(), [](const Arguments&) {
        CheckMainThread();
        CloseActivity();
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
