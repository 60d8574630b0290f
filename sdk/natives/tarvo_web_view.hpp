// An embedded web view drawn over the game, on the maker's native library (Android only):
// the game loads pages, shows or hides the view, runs scripts and takes over navigations
// to chosen URL prefixes. Errors of the Java bridge (off Android: the missing class) reach
// the caller. Script results arrive on the native library's thread: a callback that
// touches game objects posts to the main thread itself (TarvoManager::RunOnMainThread).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/java/java_bridge.hpp"

namespace Tarvo::WebView {

class TarvoWebView;

// The prefixes a web view takes over, read by the native library's thread: the list is
// replaced as a whole, so a reader sees the old list or the new one.
class UrlOverrides {
public:
    std::shared_ptr<const std::vector<std::string>> Get() const;
    void Set(std::vector<std::string> urls);

private:
    mutable std::mutex lock_;
    std::shared_ptr<const std::vector<std::string>> urls_ = std::make_shared<const std::vector<std::string>>();
};

// Whether `url` falls under `prefix`. A web address prefix (http, https) must name the same
// scheme, host and port before its path is compared as a prefix, so "https://a.example"
// does not match "https://a.example.evil.net/"; any other prefix is a plain string prefix.
bool UrlMatchesPrefix(const std::string& url, const std::string& prefix);

// Hands a script's result to `onResult` on the calling (native) thread; dropped without one.
class JSEvalResult final : public engine::java::Proxy {
public:
    static constexpr const char* kInterfaceName = "com.quillfen.tarvo.androidlib.webview.JSEvalResult";
    using Callback = std::function<void(const std::string&)>;
    explicit JSEvalResult(Callback onResult);
    void OnResult(const std::string& result) const;

    const Callback onResult;
};

// Answers the native web view's OnUrlIntercept: true (the game takes the URL over) when it
// starts with one of the web view's prefixes; the game's callback is then posted to the
// main thread, and skipped if the web view has been disposed by the time it runs.
class WebviewListener final : public engine::java::Proxy {
public:
    static constexpr const char* kInterfaceName = "com.quillfen.tarvo.androidlib.webview.WebviewListener";
    explicit WebviewListener(const std::shared_ptr<TarvoWebView>& webView);
    bool OnUrlIntercept(const std::string& url) const;

    const std::weak_ptr<TarvoWebView> webView;

private:
    const std::shared_ptr<const UrlOverrides> overrides_;
};

class TarvoWebView : public std::enable_shared_from_this<TarvoWebView> {
public:
    static constexpr const char* kClassName = "com.quillfen.tarvo.androidlib.webview.Webview";
    using Callback = std::function<void(const std::string&)>;

    // The web view, made on the first call (and on the first after Dispose). A bridge error
    // while making it leaves none, so the next call tries again.
    static std::shared_ptr<TarvoWebView> Create();

    void LoadUrl(const std::string& url);
    void SetVisible(bool visible);
    // `onResult` hears the result as JSON text, on the native library's thread.
    void EvaluateJS(const std::string& js, JSEvalResult::Callback onResult = {});
    void ClearCache();
    // Takes over navigations to the distinct `urls` (first occurrence kept); each one goes
    // to `onOverrideUrl` on the main thread.
    void OverrideUrlSchemes(Callback onOverrideUrl, const std::vector<std::string>& urls);
    // Destroys the native web view once; later calls make no native call.
    void Dispose();

    std::vector<std::string> UrlsToOverride() const { return *overrides_->Get(); }
    bool disposed() const { return !webViewProxy; }
    // The Java methods called on this native web view so far, in order.
    const std::vector<std::string>& NativeCalls() const { return nativeCalls_; }

    Callback OnOverrideUrl;  // main thread

private:
    friend class WebviewListener;
    TarvoWebView() = default;
    template <class... A>
    void CallNative(const char* method, A&&... arguments);

    std::shared_ptr<UrlOverrides> overrides_ = std::make_shared<UrlOverrides>();
    std::optional<engine::java::JavaObject> webViewProxy;
    std::vector<std::string> nativeCalls_;
};

}  // namespace Tarvo::WebView
