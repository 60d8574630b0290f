#include "sdk/natives/tarvo_web_view_activity.hpp"

#include "engine/core/app_state.hpp"

namespace Tarvo::WebView {

MessageSlot::Callback MessageSlot::Get() const {
    std::lock_guard guard(lock_);
    return callback_;
}

void MessageSlot::Set(Callback callback) {
    std::lock_guard guard(lock_);
    callback_ = std::move(callback);
}

WebViewActivityListener::WebViewActivityListener(TarvoWebViewActivity* activity)
    : Proxy(kInterfaceName), _tarvoWebViewActivity(activity), slot_(TarvoWebViewActivity::Slot()) {
    Implement("OnMessageReceived", [this](const engine::java::Arguments& arguments) {
        const auto& message = arguments.at(0);
        OnMessageReceived(message.IsNull() ? nullptr : &message.AsString());
        return engine::java::Value();
    });
}

void WebViewActivityListener::OnMessageReceived(const std::string* message) const {
    if (!message || !_tarvoWebViewActivity) return;
    if (const auto received = slot_->Get()) received(*message);
}

}  // namespace Tarvo::WebView

namespace {

struct ActivityState {
    std::unique_ptr<TarvoWebViewActivity> _instance;
    std::shared_ptr<Tarvo::WebView::MessageSlot> messageReceived = std::make_shared<Tarvo::WebView::MessageSlot>();
};

ActivityState& State() { return engine::AppState<ActivityState>(); }

}  // namespace

TarvoWebViewActivity::TarvoWebViewActivity() : _webViewActivity(kClassName) {}

TarvoWebViewActivity& TarvoWebViewActivity::Instance() {
    auto& instance = State()._instance;
    if (!instance) instance.reset(new TarvoWebViewActivity());
    return *instance;
}

void TarvoWebViewActivity::ShowWebView(const std::string& url) {
    auto& activity = Instance();
    activity._webViewActivity.CallStatic("startWebViewActivity", url,
                                         std::make_shared<Tarvo::WebView::WebViewActivityListener>(&activity));
}

void TarvoWebViewActivity::CloseWebView() { Instance()._webViewActivity.CallStatic("close"); }

TarvoWebViewActivity::Callback TarvoWebViewActivity::MessageReceived() { return Slot()->Get(); }

void TarvoWebViewActivity::SetMessageReceived(Callback callback) { Slot()->Set(std::move(callback)); }

std::shared_ptr<Tarvo::WebView::MessageSlot> TarvoWebViewActivity::Slot() { return State().messageReceived; }
