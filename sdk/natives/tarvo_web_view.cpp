#include "sdk/natives/tarvo_web_view.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::WebView {
namespace {

namespace types = engine::java::types;

struct WebViewState {
    std::shared_ptr<TarvoWebView> _webView;
};

WebViewState& State() { return engine::AppState<WebViewState>(); }

std::string Lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return lowered;
}

// A web address cut where it matters: scheme, host and port (default ports filled in),
// and the rest from the path on.
struct WebAddress {
    std::string scheme;
    std::string host;
    std::string port;
    std::string rest;
};

std::optional<WebAddress> ParseWebAddress(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    WebAddress address;
    address.scheme = Lower(url.substr(0, separator));
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
    const auto authorityStart = separator + 3;
    const auto authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        address.host = Lower(authority.substr(0, colon));
        address.port = std::string(authority.substr(colon + 1));
    } else {
        address.host = Lower(authority);
    }
    if (address.port.empty()) address.port = address.scheme == "http" ? "80" : "443";
    address.rest = std::string(url.substr(authorityEnd));
    return address;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> UrlOverrides::Get() const {
    std::lock_guard guard(lock_);
    return urls_;
}

void UrlOverrides::Set(std::vector<std::string> urls) {
    auto replacement = std::make_shared<const std::vector<std::string>>(std::move(urls));
    std::lock_guard guard(lock_);
    urls_ = std::move(replacement);
}

bool UrlMatchesPrefix(const std::string& url, const std::string& prefix) {
    const auto prefixAddress = ParseWebAddress(prefix);
    if (!prefixAddress) return url.starts_with(prefix);
    const auto urlAddress = ParseWebAddress(url);
    if (!urlAddress) return false;
    if (urlAddress->scheme != prefixAddress->scheme || urlAddress->host != prefixAddress->host ||
        urlAddress->port != prefixAddress->port)
        return false;
    // "https://a.example" and "https://a.example/" both stand for the whole site.
    const std::string& path = prefixAddress->rest;
    if (path.empty() || path == "/") return true;
    return urlAddress->rest.starts_with(path);
}

JSEvalResult::JSEvalResult(Callback onResult) : Proxy(kInterfaceName), onResult(std::move(onResult)) {
    Implement("OnResult", [this](const engine::java::Arguments& arguments) {
        OnResult(arguments.at(0).IsNull() ? std::string() : arguments.at(0).AsString());
        return engine::java::Value();
    });
}

void JSEvalResult::OnResult(const std::string& result) const {
    if (onResult) onResult(result);
}

WebviewListener::WebviewListener(const std::shared_ptr<TarvoWebView>& webView)
    : Proxy(kInterfaceName), webView(webView), overrides_(webView->overrides_) {
    Implement("OnUrlIntercept", [this](const engine::java::Arguments& arguments) {
        return engine::java::Value(!arguments.at(0).IsNull() && OnUrlIntercept(arguments.at(0).AsString()));
    });
}

bool WebviewListener::OnUrlIntercept(const std::string& url) const {
    engine::Debug::Log("OnUrlIntercept : " + url);
    const auto prefixes = overrides_->Get();
    const bool matches = std::any_of(prefixes->begin(), prefixes->end(),
                                     [&](const std::string& prefix) { return UrlMatchesPrefix(url, prefix); });
    if (!matches) return false;
    // Runs later on the main thread: the web view may have been disposed (or be gone) by then.
    TarvoManager::RunOnMainThread([view = webView, url] {
        const auto live = view.lock();
        if (live && !live->disposed() && live->OnOverrideUrl) live->OnOverrideUrl(url);
    });
    return true;
}

std::shared_ptr<TarvoWebView> TarvoWebView::Create() {
    auto& state = State();
    if (state._webView) return state._webView;
    std::shared_ptr<TarvoWebView> made(new TarvoWebView());
    made->webViewProxy.emplace(kClassName);
    made->CallNative("init", std::make_shared<WebviewListener>(made));
    state._webView = made;
    return made;
}

template <class... A>
void TarvoWebView::CallNative(const char* method, A&&... arguments) {
    // Using a disposed web view is a programming error; it fails as a Java null would.
    if (!webViewProxy)
        throw engine::java::JavaException("java.lang.NullPointerException", "TarvoWebView: the web view was disposed");
    nativeCalls_.emplace_back(method);
    webViewProxy->Call(method, std::forward<A>(arguments)...);
}

void TarvoWebView::LoadUrl(const std::string& url) { CallNative("loadUrl", url); }

void TarvoWebView::SetVisible(bool visible) { CallNative("setVisible", visible); }

void TarvoWebView::EvaluateJS(const std::string& js, JSEvalResult::Callback onResult) {
    CallNative("evaluateJavascript", js, std::make_shared<JSEvalResult>(std::move(onResult)));
}

void TarvoWebView::ClearCache() { CallNative("clearCache"); }

void TarvoWebView::OverrideUrlSchemes(Callback onOverrideUrl, const std::vector<std::string>& urls) {
    OnOverrideUrl = std::move(onOverrideUrl);
    std::vector<std::string> distinct;
    for (const auto& url : urls)
        if (std::find(distinct.begin(), distinct.end(), url) == distinct.end()) distinct.push_back(url);
    overrides_->Set(std::move(distinct));
}

void TarvoWebView::Dispose() {
    const auto keepAlive = shared_from_this();
    if (webViewProxy) {
        // Released even when destroy fails, so the next Create starts afresh.
        struct Release {
            TarvoWebView& self;
            ~Release() {
                self.webViewProxy.reset();
                if (State()._webView.get() == &self) State()._webView.reset();
            }
        } release{*this};
        CallNative("destroy");
        return;
    }
    if (auto& current = State()._webView; current.get() == this) current.reset();
}

}  // namespace Tarvo::WebView
