#include "sdk/natives/web_views_inspector.hpp"

#include <mutex>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/natives/tarvo_web_view.hpp"
#include "sdk/natives/tarvo_web_view_activity.hpp"

namespace Tarvo::WebView {
namespace {

constexpr const char* kNone = "(none)";

// What the native library's thread hands over (script results, activity messages), read
// on the main thread.
class Received {
public:
    void Set(std::string text) {
        std::lock_guard guard(lock_);
        text_ = std::move(text);
    }
    std::string Get() const {
        std::lock_guard guard(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_ = kNone;
};

struct Inspection {
    std::shared_ptr<TarvoWebView> webView;  // the one made last, disposed or not
    std::string lastOverriddenUrl = kNone;
    std::shared_ptr<Received> lastResult = std::make_shared<Received>();
    std::shared_ptr<Received> lastMessage = std::make_shared<Received>();
};

Inspection& State() { return engine::AppState<Inspection>(); }

std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : ", ") + part;
    return joined;
}

std::vector<std::string> SplitPrefixes(const std::string& text) {
    std::vector<std::string> prefixes;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        std::string part = text.substr(start, comma - start);
        const auto first = part.find_first_not_of(" \t");
        const auto last = part.find_last_not_of(" \t");
        if (first != std::string::npos) prefixes.push_back(part.substr(first, last - first + 1));
        start = comma + 1;
    }
    return prefixes;
}

// The live web view for an operation, or none with the reason logged.
TarvoWebView* Live(const char* operation) {
    const auto& webView = State().webView;
    if (!webView) {
        engine::Debug::LogError(std::string("TarvoWebView.") + operation + ": no web view; call TarvoWebView.Create first");
        return nullptr;
    }
    if (webView->disposed()) {
        engine::Debug::LogError(std::string("TarvoWebView.") + operation + ": the web view was disposed");
        return nullptr;
    }
    return webView.get();
}

}  // namespace

void RegisterWebViewsWithInspector(engine::Component& owner) {
    engine::Inspector::Register(owner, "TarvoWebView")
        .Operation("Create", "Makes the web view (Android only)", [] { State().webView = TarvoWebView::Create(); })
        .OperationString("LoadUrl", "Loads URL in the web view",
                         [](const std::string& url) {
                             if (auto* view = Live("LoadUrl")) view->LoadUrl(url);
                         })
        .OperationString("SetVisible", "Shows (true) or hides (false) the web view over the game",
                         [](const std::string& flag) {
                             if (flag != "true" && flag != "false") {
                                 engine::Debug::LogError("TarvoWebView.SetVisible: expected true or false, not " + flag);
                                 return;
                             }
                             if (auto* view = Live("SetVisible")) view->SetVisible(flag == "true");
                         })
        .OperationString("EvaluateJS", "Runs SCRIPT in the page; print LastResult",
                         [](const std::string& script) {
                             if (auto* view = Live("EvaluateJS"))
                                 view->EvaluateJS(script, [received = State().lastResult](const std::string& result) {
                                     received->Set(result);
                                 });
                         })
        .Operation("ClearCache", "Clears the web view's cache",
                   [] {
                       if (auto* view = Live("ClearCache")) view->ClearCache();
                   })
        .OperationString("OverrideUrlSchemes", "Takes over navigations to PREFIX,PREFIX; print LastOverriddenUrl",
                         [](const std::string& prefixes) {
                             if (auto* view = Live("OverrideUrlSchemes"))
                                 view->OverrideUrlSchemes([](const std::string& url) { State().lastOverriddenUrl = url; },
                                                          SplitPrefixes(prefixes));
                         })
        .Operation("Dispose", "Destroys the web view",
                   [] {
                       if (const auto& view = State().webView) view->Dispose();
                   })
        .Field("LastResult", "The last script result (JSON text)", [] { return State().lastResult->Get(); })
        .Field("UrlsToOverride", "The prefixes taken over",
               [] { return State().webView ? Joined(State().webView->UrlsToOverride()) : std::string(); })
        .Field("LastOverriddenUrl", "The last URL taken over", &State().lastOverriddenUrl)
        .Field("NativeCalls", "The Java methods called on the native web view, in order",
               [] { return State().webView ? Joined(State().webView->NativeCalls()) : std::string(); });
    engine::Inspector::Register(owner, "TarvoWebViewActivity")
        .OperationString("ShowWebView", "Shows URL in the full-screen web view activity; print LastMessage",
                         [](const std::string& url) {
                             TarvoWebViewActivity::SetMessageReceived(
                                 [received = State().lastMessage](const std::string& message) { received->Set(message); });
                             TarvoWebViewActivity::ShowWebView(url);
                         })
        .Operation("CloseWebView", "Closes the web view activity", [] { TarvoWebViewActivity::CloseWebView(); })
        .Field("LastMessage", "The last message the activity's page sent", [] { return State().lastMessage->Get(); });
}

}  // namespace Tarvo::WebView
