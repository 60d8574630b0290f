// A full-screen web view activity of the maker's native library (Android only): shows one
// URL and passes the messages its page sends to MessageReceived, on the native library's
// thread (a callback that touches game objects posts to the main thread itself). Errors of
// the Java bridge reach the caller.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/java/java_bridge.hpp"

class TarvoWebViewActivity;

namespace Tarvo::WebView {

// Where MessageReceived is kept: written on the main thread, read on the native library's.
class MessageSlot {
public:
    using Callback = std::function<void(const std::string&)>;
    Callback Get() const;
    void Set(Callback callback);

private:
    mutable std::mutex lock_;
    Callback callback_;
};

class WebViewActivityListener final : public engine::java::Proxy {
public:
    static constexpr const char* kInterfaceName =
        "com.quillfen.tarvo.androidlib.webview_activity.WebViewActivityListener";
    explicit WebViewActivityListener(TarvoWebViewActivity* activity);
    // A null message (none) is ignored.
    void OnMessageReceived(const std::string* message) const;

    TarvoWebViewActivity* const _tarvoWebViewActivity;

private:
    const std::shared_ptr<const MessageSlot> slot_;
};

}  // namespace Tarvo::WebView

class TarvoWebViewActivity {
public:
    static constexpr const char* kClassName = "com.quillfen.tarvo.androidlib.webview_activity.WebViewActivity";
    using Callback = std::function<void(const std::string&)>;

    // Made on first use (opening the Java class); a bridge error leaves none.
    static TarvoWebViewActivity& Instance();
    static void ShowWebView(const std::string& url);
    static void CloseWebView();
    // Main thread. Called with each message the activity's page sends.
    static Callback MessageReceived();
    static void SetMessageReceived(Callback callback);

private:
    friend class Tarvo::WebView::WebViewActivityListener;
    TarvoWebViewActivity();
    static std::shared_ptr<Tarvo::WebView::MessageSlot> Slot();

    engine::java::JavaClass _webViewActivity;
};
