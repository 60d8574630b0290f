// The web views' SDK side against a recording native web view; the listeners are called
// from a thread of the test's own, as the native library calls them. Also run under
// ThreadSanitizer (scripts/test).
#include "sdk/natives/tarvo_web_view.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/core/inspector.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/natives/tarvo_web_view_activity.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

namespace java = engine::java;
namespace types = java::types;
using Tarvo::WebView::TarvoWebView;
using Tarvo::WebView::UrlMatchesPrefix;

// The native side as the SDK sees it: what was called, and the listeners it was handed.
struct NativeSide {
    std::vector<std::string> calls;
    int made = 0;
    java::ObjectPtr listener;
    java::ObjectPtr scriptResult;
    java::ObjectPtr activityListener;
};

class FakeWebview final : public java::Object {
public:
    FakeWebview() : Object(TarvoWebView::kClassName) {}
};

void RegisterFakes(NativeSide& native) {
    auto webview = std::make_shared<java::ClassDefinition>(TarvoWebView::kClassName);
    webview->Constructor<FakeWebview>({}, [&native](const java::Arguments&) {
        ++native.made;
        return std::make_shared<FakeWebview>();
    });
    const auto method = [&](const char* name, std::vector<java::TypeSpec> parameters) {
        webview->Method<FakeWebview>(name, std::move(parameters), types::Void(),
                                     [&native, name](FakeWebview&, const java::Arguments& arguments) {
                                         native.calls.emplace_back(name);
                                         if (native.calls.back() == "init") native.listener = arguments[0].AsObject();
                                         if (native.calls.back() == "evaluateJavascript")
                                             native.scriptResult = arguments[1].AsObject();
                                         return java::Value();
                                     });
    };
    method("init", {types::Object(Tarvo::WebView::WebviewListener::kInterfaceName)});
    method("loadUrl", {types::String()});
    method("setVisible", {types::Boolean()});
    method("evaluateJavascript", {types::String(), types::Object(Tarvo::WebView::JSEvalResult::kInterfaceName)});
    method("clearCache", {});
    method("destroy", {});
    java::ClassRegistry::Register(std::move(webview));

    auto activity = std::make_shared<java::ClassDefinition>(TarvoWebViewActivity::kClassName);
    activity->Static("startWebViewActivity",
                     {types::String(), types::Object(Tarvo::WebView::WebViewActivityListener::kInterfaceName)},
                     types::Void(), [&native](const java::Arguments& arguments) {
                         native.activityListener = arguments[1].AsObject();
                         return java::Value();
                     });
    java::ClassRegistry::Register(std::move(activity));
}

// Calls `method` on `proxy` from another thread, as the library does, and waits for it.
java::Value CallFromLibraryThread(const java::ObjectPtr& proxy, const char* method, java::Value argument,
                                  java::TypeSpec returns) {
    java::Value answer;
    std::thread([&] { answer = proxy->Invoke(method, {argument}, returns); }).join();
    return answer;
}

bool Intercept(const NativeSide& native, const std::string& url) {
    return CallFromLibraryThread(native.listener, "OnUrlIntercept", url, types::Boolean()).AsBoolean();
}

class TarvoWebViewTest : public ::testing::Test {
protected:
    engine::testing::TestApp app{engine::testing::OnDevice("android-phone")};
    NativeSide native;
    void SetUp() override {
        RegisterFakes(native);
        sdk_test::PlaceManager({});
    }
};

TEST(UrlPrefix, AWebAddressMatchesBySchemeHostAndPortBeforeItsPath) {
    const struct {
        const char* url;
        const char* prefix;
        bool matches;
    } cases[] = {
        {"https://a.example/cb?code=1", "https://a.example", true},
        {"https://a.example.evil.net/", "https://a.example", false},
        {"https://a.example@evil.net/cb", "https://a.example", false},
        {"https://A.Example:443/cb", "https://a.example/cb", true},
        {"https://a.example:8443/cb", "https://a.example/cb", false},
        {"http://a.example/cb", "https://a.example/cb", false},
        {"http://127.0.0.1:8080/cb?code=7", "http://127.0.0.1:8080/cb", true},
        {"http://127.0.0.1:8080/other", "http://127.0.0.1:8080/cb", false},
        {"http://[::1]:8080/cb", "http://[::1]:8080/", true},
        // A custom scheme keeps the plain prefix test.
        {"tarvo://done?code=42", "tarvo://", true},
        {"tarvo://done.evil", "tarvo://done", true},
        {"https://tarvo://x", "tarvo://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlMatchesPrefix(c.url, c.prefix), c.matches) << c.url << " / " << c.prefix;
}

TEST_F(TarvoWebViewTest, TwoPrefixesTakeOverTheirUrlsAndTheGameHearsEachWholeOnTheMainThread) {
    const auto view = TarvoWebView::Create();
    std::vector<std::string> overridden;
    view->OverrideUrlSchemes([&](const std::string& url) { overridden.push_back(url); },
                             {"tarvo://", "https://pay.example/cb", "tarvo://"});
    EXPECT_EQ(view->UrlsToOverride(), (std::vector<std::string>{"tarvo://", "https://pay.example/cb"}));

    EXPECT_TRUE(Intercept(native, "tarvo://done?code=42"));
    EXPECT_TRUE(Intercept(native, "https://pay.example/cb?code=7"));
    EXPECT_FALSE(Intercept(native, "https://pay.example.evil.net/cb"));
    EXPECT_FALSE(Intercept(native, "https://elsewhere.example/"));
    EXPECT_TRUE(overridden.empty());
    app.Frames(1);
    EXPECT_EQ(overridden, (std::vector<std::string>{"tarvo://done?code=42", "https://pay.example/cb?code=7"}));
    EXPECT_TRUE(app.LogContains("OnUrlIntercept : https://elsewhere.example/"));
}

TEST_F(TarvoWebViewTest, ScriptResultsReachTheCallbackOnTheLibrarysThreadAndAreDroppedWithoutOne) {
    const auto view = TarvoWebView::Create();
    std::mutex lock;
    std::vector<std::string> results;
    std::thread::id heardOn;
    view->EvaluateJS("document.title", [&](const std::string& result) {
        std::lock_guard guard(lock);
        results.push_back(result);
        heardOn = std::this_thread::get_id();
    });
    CallFromLibraryThread(native.scriptResult, "OnResult", "\"Hi\"", types::Void());
    view->EvaluateJS("1 + 1");
    EXPECT_NO_THROW(CallFromLibraryThread(native.scriptResult, "OnResult", "2", types::Void()));

    std::lock_guard guard(lock);
    EXPECT_EQ(results, std::vector<std::string>{"\"Hi\""});
    EXPECT_NE(heardOn, std::this_thread::get_id());
}

TEST_F(TarvoWebViewTest, DisposeDestroysOnceSkipsAQueuedInterceptionAndTheNextCreateStartsAfresh) {
    const auto view = TarvoWebView::Create();
    EXPECT_EQ(TarvoWebView::Create(), view);
    int heard = 0;
    view->OverrideUrlSchemes([&](const std::string&) { ++heard; }, {"tarvo://"});
    view->LoadUrl("https://a.example/");
    view->SetVisible(true);
    view->ClearCache();
    EXPECT_TRUE(Intercept(native, "tarvo://late"));

    view->Dispose();
    view->Dispose();
    app.Frames(2);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(native.calls, (std::vector<std::string>{"init", "loadUrl", "setVisible", "clearCache", "destroy"}));
    EXPECT_EQ(view->NativeCalls(), native.calls);
    EXPECT_THROW(view->LoadUrl("https://a.example/"), java::JavaException);

    const auto fresh = TarvoWebView::Create();
    EXPECT_NE(fresh, view);
    EXPECT_EQ(native.made, 2);
    EXPECT_TRUE(fresh->UrlsToOverride().empty());
}

TEST(TarvoWebViewOffAndroid, CreateRaisesTheMissingClassAndTheNextCreateTriesAgain) {
    engine::testing::TestApp app(engine::testing::OnDevice("windows"));
    try {
        TarvoWebView::Create();
        FAIL() << "Create succeeded off Android";
    } catch (const java::JavaException& error) {
        EXPECT_EQ(error.javaClass(), "java.lang.ClassNotFoundException");
        EXPECT_NE(std::string(error.what()).find(TarvoWebView::kClassName), std::string::npos);
    }
    EXPECT_THROW(TarvoWebViewActivity::ShowWebView("https://a.example/"), java::JavaException);
    NativeSide native;
    RegisterFakes(native);
    EXPECT_NE(TarvoWebView::Create(), nullptr);
    EXPECT_EQ(native.made, 1);
}

TEST_F(TarvoWebViewTest, ActivityMessagesReachMessageReceivedOnTheLibrarysThreadAndNoneIsIgnored) {
    std::mutex lock;
    std::vector<std::string> messages;
    TarvoWebViewActivity::SetMessageReceived([&](const std::string& message) {
        std::lock_guard guard(lock);
        messages.push_back(message);
    });
    TarvoWebViewActivity::ShowWebView("https://a.example/offer");
    ASSERT_TRUE(native.activityListener);
    CallFromLibraryThread(native.activityListener, "OnMessageReceived", "reward=5", types::Void());
    CallFromLibraryThread(native.activityListener, "OnMessageReceived", nullptr, types::Void());
    TarvoWebViewActivity::SetMessageReceived({});
    CallFromLibraryThread(native.activityListener, "OnMessageReceived", "unheard", types::Void());
    std::lock_guard guard(lock);
    EXPECT_EQ(messages, std::vector<std::string>{"reward=5"});
}

TEST_F(TarvoWebViewTest, TheInspectorDrivesTheWebViewAndShowsWhatCameBack) {
    const auto call = [](const char* operation, std::optional<std::string> argument = std::nullopt) {
        return engine::Inspector::Call("TarvoWebView", operation, argument);
    };
    const auto read = [](const char* field) { return engine::Inspector::Read("TarvoWebView", field).value_or("?"); };
    EXPECT_EQ(read("LastOverriddenUrl"), "(none)");
    EXPECT_EQ(read("LastResult"), "(none)");
    ASSERT_EQ(call("Create"), engine::Inspector::CallResult::Ok);
    call("OverrideUrlSchemes", "tarvo://, https://pay.example/cb,tarvo://");
    EXPECT_EQ(read("UrlsToOverride"), "tarvo://, https://pay.example/cb");
    call("EvaluateJS", "document.title");
    CallFromLibraryThread(native.scriptResult, "OnResult", "\"Hi\"", types::Void());
    EXPECT_EQ(read("LastResult"), "\"Hi\"");
    EXPECT_TRUE(Intercept(native, "tarvo://done?code=42"));
    app.Frames(1);
    EXPECT_EQ(read("LastOverriddenUrl"), "tarvo://done?code=42");
    call("SetVisible", "maybe");
    EXPECT_TRUE(app.LogContains("expected true or false, not maybe"));
    call("SetVisible", "true");
    call("Dispose");
    call("Dispose");
    call("LoadUrl", "https://a.example/");
    EXPECT_TRUE(app.LogContains("TarvoWebView.LoadUrl: the web view was disposed"));
    EXPECT_EQ(read("NativeCalls"), "init, evaluateJavascript, setVisible, destroy");
}

}  // namespace
