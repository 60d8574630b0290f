// Inside the library: the web engine behind Webview and WebViewActivity. One headless
// browser per application, started by the first page and driven over its DevTools pipe;
// each page is one browser tab. The browser's reader thread decodes pictures and hands
// what the app must hear to the library's own thread; the page's picture is drawn by the
// engine over the game while the page is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/frame_phases.hpp"
#include "engine/core/math.hpp"
#include "engine/java/java_value.hpp"
#include "platform/android/page_picture.hpp"

namespace platform::chromium {
class DevToolsBrowser;
}

namespace platform::android {

class CallbackThread;
class PageOverlay;
struct SessionRouter;

enum class PageKind {
    Embedded,  // a Webview: navigations are offered to its listener
    Activity,  // a WebViewActivity: full window, its page sends messages to its listener
};

// The global function a WebViewActivity's page calls to send the app a message, and the
// friendlier object the page also gets: TarvoWebViewActivity.postMessage(text).
inline constexpr const char* kActivityBinding = "tarvoActivityMessage";

class WebPage : public std::enable_shared_from_this<WebPage> {
public:
    struct Viewport {
        int width = 0;   // in screen pixels
        int height = 0;  //
        double deviceScaleFactor = 1;
    };
    WebPage(PageKind kind, std::shared_ptr<chromium::DevToolsBrowser> browser, CallbackThread& thread,
            Viewport viewport);
    ~WebPage();

    // Any thread. The listener hears the page (OnUrlIntercept or OnMessageReceived) on the
    // library's thread.
    void SetListener(engine::java::ObjectPtr listener);
    void Load(const std::string& url);
    // The result listener's OnResult hears the script's value as JSON text ("null" for
    // undefined, a thrown error or a value JSON cannot hold), as Android answers.
    void Evaluate(const std::string& script, engine::java::ObjectPtr resultListener);
    void ClearCache();
    // Throws a JavaException once the browser has gone.
    void CheckUsable() const;

    // Main thread: the page drawn over the game, or not. `onBack`: what Escape does while
    // it is shown (none: the page does not take the keyboard).
    void SetVisible(bool visible, std::function<void()> onBack = {});
    bool visible() const { return overlay_ != nullptr; }
    void Close();
    bool closed() const;
    // Main thread, once a frame: the newest picture onto the overlay.
    void Refresh();

    // The browser's reader thread.
    void Attached(const std::string& targetId, const std::string& sessionId);
    void OnEvent(const std::string& method, const nlohmann::json& params);

private:
    using Send = std::function<void(const std::string& sessionId)>;
    void Command(Send send);
    void Post(std::function<void()> job);
    bool AskListener(const std::string& url);
    void RecordVerdict(const std::string& url, bool takenOver);
    std::optional<bool> ConsumeVerdict(const std::string& url);
    bool ConsumeAppLoad(const std::string& url);
    // Whether the app takes over a navigation the browser is carrying out.
    bool Decide(const std::string& url, bool appLoad);
    bool MessageAllowed(int contextId);
    void SendScreencast(bool start);
    void Publish(const std::string& sessionId);

    const PageKind kind_;
    const std::shared_ptr<chromium::DevToolsBrowser> browser_;
    CallbackThread& thread_;
    const Viewport viewport_;

    mutable std::mutex lock_;  // guards what follows, shared by the main, reader and library threads
    std::string targetId_;
    std::string sessionId_;     // empty until attached; commands wait in `pending_` meanwhile
    std::vector<Send> pending_;
    bool closed_ = false;
    engine::java::ObjectPtr listener_;
    std::deque<std::pair<std::string, bool>> verdicts_;  // page-made navigations and the listener's answer
    std::deque<std::pair<std::uint64_t, std::string>> appLoads_;  // the app's loads the browser has not answered
    std::uint64_t loads_ = 0;
    struct Context {
        std::string frameId;
        std::string origin;
    };
    std::map<int, Context> contexts_;
    std::string firstUrl_;  // the activity's own page: messages come from its origin only
    bool screencasting_ = false;  // while shown
    bool screencastRefused_ = false;
    std::shared_ptr<const PagePicture> picture_;
    std::uint64_t pictureSerial_ = 0;

    // Main thread only.
    std::unique_ptr<PageOverlay> overlay_;
    std::uint64_t shownSerial_ = 0;
    double shownAt_ = 0;  // real time
};

class WebEngine {
public:
    explicit WebEngine(CallbackThread& thread);
    ~WebEngine();
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;

    void Configure(std::filesystem::path executable) { executable_ = std::move(executable); }
    // Main thread. Starts the browser if it is not running; throws a JavaException telling
    // of an absent web engine when it cannot.
    std::shared_ptr<WebPage> OpenPage(PageKind kind);
    // Closes every page and the browser; the next page starts a new one.
    void Close();

private:
    void StartBrowser();
    void ShutDown();
    void Refresh();

    CallbackThread& thread_;
    std::filesystem::path executable_ = "/usr/bin/chromium";
    std::shared_ptr<SessionRouter> router_;
    std::shared_ptr<chromium::DevToolsBrowser> browser_;
    std::vector<std::weak_ptr<WebPage>> pages_;
    engine::FrameServiceToken refresh_ = 0;
    bool refreshing_ = false;
};

}  // namespace platform::android
