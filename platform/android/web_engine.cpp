#include "platform/android/web_engine.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "platform/android/callback_thread.hpp"
#include "platform/android/web_overlay.hpp"
#include "platform/chromium/devtools_browser.hpp"

namespace platform::android {

struct SessionRouter {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<WebPage>> pages;

    std::shared_ptr<WebPage> Find(const std::string& sessionId) {
        std::lock_guard guard(lock);
        const auto found = pages.find(sessionId);
        return found == pages.end() ? nullptr : found->second.lock();
    }
};

namespace {

using nlohmann::json;
namespace types = engine::java::types;

// Screen pictures larger than this are scaled down by the browser: the engine stretches
// them over the screen, and a smaller picture is quicker to send and decode.
constexpr int kMaxPictureSide = 1024;
// An animated page's newest picture is drawn at most this often: each becomes a texture of
// its own, which the renderer keeps for a while.
constexpr double kPictureInterval = 0.1;
// Page-made navigations waiting for the request that carries them out.
constexpr std::size_t kMaxVerdicts = 64;
constexpr int kEmbeddedSortingOrder = 32000;
constexpr int kActivitySortingOrder = 32001;
// An embedded web view lies over the middle of the game, which stays in sight around it;
// an activity takes the whole window.
constexpr ScreenArea kEmbeddedArea{0.05f, 0.08f, 0.95f, 0.92f};
constexpr ScreenArea kActivityArea{};

ScreenArea AreaOf(PageKind kind) { return kind == PageKind::Activity ? kActivityArea : kEmbeddedArea; }

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

std::string SchemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// A URL as the browser writes it, near enough to tell the app's own loads in its requests:
// no fragment, scheme and web host in lower case, a web address's empty path as "/".
std::string Comparable(const std::string& url) {
    std::string comparable = WithoutFragment(url);
    const auto colon = comparable.find(':');
    if (colon == std::string::npos) return comparable;
    std::transform(comparable.begin(), comparable.begin() + static_cast<std::ptrdiff_t>(colon), comparable.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (comparable.compare(0, colon, "http") != 0 && comparable.compare(0, colon, "https") != 0) return comparable;
    if (comparable.compare(colon, 3, "://") != 0) return comparable;
    const auto hostStart = colon + 3;
    const auto hostEnd = std::min(comparable.find_first_of("/?", hostStart), comparable.size());
    std::transform(comparable.begin() + static_cast<std::ptrdiff_t>(hostStart),
                   comparable.begin() + static_cast<std::ptrdiff_t>(hostEnd),
                   comparable.begin() + static_cast<std::ptrdiff_t>(hostStart),
                   [](unsigned char c) { return std::tolower(c); });
    if (hostEnd == comparable.size() || comparable[hostEnd] == '?') comparable.insert(hostEnd, "/");
    return comparable;
}

// Navigations to these never reach the network, so no request of theirs can be held.
bool FetchedOverNetwork(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    return scheme == "http" || scheme == "https";
}


// The origin as the browser writes it ("http://127.0.0.1:8080", no default port), for web
// addresses; empty for any other URL.
std::string WebOrigin(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https") return {};
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::transform(authority.begin(), authority.end(), authority.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string defaultPort = scheme == "http" ? ":80" : ":443";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        authority.resize(authority.size() - defaultPort.size());
    return scheme + "://" + authority;
}

// Android's evaluateJavascript answer: the value as JSON, "null" when there is none.
std::string ScriptResultText(const json& answer) {
    if (answer.contains("exceptionDetails")) return "null";
    const json& result = answer.value("result", json::object());
    const std::string type = result.value("type", std::string());
    if (type == "undefined" || type == "function" || type == "symbol") return "null";
    if (const auto value = result.find("value"); value != result.end())
        return value->dump(-1, ' ', false, json::error_handler_t::replace);
    if (result.value("unserializableValue", std::string()) == "-0") return "0";
    return "null";
}

std::string TextOr(const json& object, const char* key, std::string fallback = {}) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

const char* const kActivityScript = R"(
Object.defineProperty(window, "TarvoWebViewActivity", {value: Object.freeze({
  postMessage(message) { window.tarvoActivityMessage(String(message)); }
})});)";

}  // namespace

// ---- WebPage ------------------------------------------------------------------------

WebPage::WebPage(PageKind kind, std::shared_ptr<chromium::DevToolsBrowser> browser, CallbackThread& thread,
                 Viewport viewport)
    : kind_(kind), browser_(std::move(browser)), thread_(thread), viewport_(viewport) {}

WebPage::~WebPage() = default;

void WebPage::SetListener(engine::java::ObjectPtr listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

void WebPage::CheckUsable() const {
    if (!browser_->Alive()) throw engine::java::JavaException("java.lang.IllegalStateException", "the web engine has stopped");
}

void WebPage::Command(Send send) {
    std::string session;
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        if (sessionId_.empty()) {
            pending_.push_back(std::move(send));
            return;
        }
        session = sessionId_;
    }
    // Outside the lock: a browser that has gone answers at once, on this thread.
    send(session);
}

void WebPage::Post(std::function<void()> job) {
    std::lock_guard guard(lock_);
    if (!closed_) thread_.Post(std::move(job));
}

void WebPage::Load(const std::string& url) {
    std::uint64_t load = 0;
    {
        std::lock_guard guard(lock_);
        if (firstUrl_.empty()) firstUrl_ = url;
        load = ++loads_;
        appLoads_.emplace_back(load, Comparable(url));
        if (appLoads_.size() > kMaxVerdicts) appLoads_.pop_front();
    }
    std::weak_ptr<WebPage> weak = weak_from_this();
    Command([browser = browser_, url, weak, load](const std::string& session) {
        browser->Send("Page.navigate", {{"url", url}}, session,
                      [url, weak, load](const json& result, const std::string& error) {
                          // The browser answers once the navigation is under way or over: its
                          // requests have been seen by then.
                          if (auto page = weak.lock()) {
                              std::lock_guard guard(page->lock_);
                              std::erase_if(page->appLoads_, [load](const auto& entry) { return entry.first == load; });
                          }
                          const std::string failed = error.empty() ? TextOr(result, "errorText") : error;
                          if (!failed.empty()) engine::Debug::Log("Webview: " + url + " was not loaded: " + failed);
                      });
    });
}

bool WebPage::ConsumeAppLoad(const std::string& url) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(appLoads_.begin(), appLoads_.end(),
                                    [comparable = Comparable(url)](const auto& entry) { return entry.second == comparable; });
    if (found == appLoads_.end()) return false;
    appLoads_.erase(found);
    return true;
}

void WebPage::Evaluate(const std::string& script, engine::java::ObjectPtr resultListener) {
    std::weak_ptr<WebPage> weak = weak_from_this();
    Command([browser = browser_, script, weak, resultListener](const std::string& session) {
        browser->Send("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}},
                      session, [weak, resultListener](const json& result, const std::string& error) {
                          if (!error.empty()) {
                              engine::Debug::LogError("Webview: the script could not run: " + error);
                              return;
                          }
                          auto page = weak.lock();
                          if (!page || !resultListener) return;
                          page->Post([resultListener, text = ScriptResultText(result)] {
                              resultListener->Invoke("OnResult", {text}, types::Void());
                          });
                      });
    });
}

void WebPage::ClearCache() {
    Command([browser = browser_](const std::string& session) {
        browser->Send("Network.clearBrowserCache", json::object(), session);
    });
}

void WebPage::SetVisible(bool visible, std::function<void()> onBack) {
    if (visible == (overlay_ != nullptr)) return;
    if (visible) {
        const bool activity = kind_ == PageKind::Activity;
        overlay_ = std::make_unique<PageOverlay>(activity ? "WebViewActivity" : "WebView",
                                                 activity ? kActivitySortingOrder : kEmbeddedSortingOrder,
                                                 AreaOf(kind_), std::move(onBack));
        std::lock_guard guard(lock_);
        if (picture_) overlay_->Show(picture_);
        shownSerial_ = pictureSerial_;
    } else {
        overlay_.reset();
    }
    {
        std::lock_guard guard(lock_);
        screencasting_ = visible;
    }
    SendScreencast(visible);
}

void WebPage::SendScreencast(bool start) {
    const int width = std::min(viewport_.width, kMaxPictureSide);
    const int height = std::min(viewport_.height, kMaxPictureSide);
    std::weak_ptr<WebPage> weak = weak_from_this();
    Command([browser = browser_, start, width, height, weak](const std::string& session) {
        if (start)
            // Refused while a navigation is between documents: asked again as the page goes on.
            browser->Send("Page.startScreencast", {{"format", "png"}, {"maxWidth", width}, {"maxHeight", height}},
                          session, [weak](const json&, const std::string& error) {
                              auto page = weak.lock();
                              if (error.empty() || !page) return;
                              std::lock_guard guard(page->lock_);
                              page->screencastRefused_ = true;
                          });
        else
            browser->Send("Page.stopScreencast", json::object(), session);
    });
}

void WebPage::Refresh() {
    if (!overlay_) return;
    const double now = engine::Time::realtimeAsDouble();
    if (shownSerial_ != 0 && now - shownAt_ < kPictureInterval) return;
    std::shared_ptr<const PagePicture> picture;
    {
        std::lock_guard guard(lock_);
        if (pictureSerial_ == shownSerial_) return;
        shownAt_ = now;
        shownSerial_ = pictureSerial_;
        picture = picture_;
    }
    overlay_->Show(picture);
}

void WebPage::Close() {
    overlay_.reset();
    std::string target;
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        closed_ = true;
        pending_.clear();
        listener_ = nullptr;
        target = targetId_;
    }
    if (!target.empty()) browser_->Send("Target.closeTarget", {{"targetId", target}});
}

bool WebPage::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void WebPage::Attached(const std::string& targetId, const std::string& sessionId) {
    {
        std::lock_guard guard(lock_);
        targetId_ = targetId;
        if (closed_) {
            browser_->Send("Target.closeTarget", {{"targetId", targetId}});
            return;
        }
    }
    browser_->Send("Page.enable", json::object(), sessionId);
    browser_->Send("Runtime.enable", json::object(), sessionId);
    browser_->Send("Emulation.setDeviceMetricsOverride",
                   {{"width", std::lround(viewport_.width / viewport_.deviceScaleFactor)},
                    {"height", std::lround(viewport_.height / viewport_.deviceScaleFactor)},
                    {"deviceScaleFactor", viewport_.deviceScaleFactor},
                    {"mobile", true}},
                   sessionId);
    // What was asked before the tab was ready waits until the browser has taken the set-up
    // (the activity's script must be in place before its page loads), then goes in order.
    auto ready = [self = shared_from_this(), sessionId](const json&, const std::string&) { self->Publish(sessionId); };
    if (kind_ == PageKind::Embedded) {
        // Documents only: what a page's navigation fetches, not its pictures and scripts.
        browser_->Send(
            "Fetch.enable",
            {{"patterns", json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}},
            sessionId, std::move(ready));
    } else {
        browser_->Send("Runtime.addBinding", {{"name", kActivityBinding}}, sessionId);
        browser_->Send("Page.addScriptToEvaluateOnNewDocument", {{"source", kActivityScript}}, sessionId,
                       std::move(ready));
    }
}

void WebPage::Publish(const std::string& sessionId) {
    // Commands asked meanwhile join the queue; the session is published once it is empty.
    for (;;) {
        std::vector<Send> waiting;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty()) {
                if (!closed_) sessionId_ = sessionId;
                return;
            }
            waiting.swap(pending_);
        }
        for (auto& send : waiting) send(sessionId);
    }
}

bool WebPage::AskListener(const std::string& url) {
    engine::java::ObjectPtr listener;
    {
        std::lock_guard guard(lock_);
        listener = listener_;
    }
    if (!listener) return false;
    bool takenOver = false;
    try {
        takenOver = listener->Invoke("OnUrlIntercept", {url}, types::Boolean()).AsBoolean();
    } catch (const std::exception& error) {
        engine::Debug::LogError(std::string("Webview: OnUrlIntercept failed, loading the page: ") + error.what());
    }
    engine::Debug::Log(std::string("Webview: ") + (takenOver ? "the app took over " : "loading ") + url);
    return takenOver;
}

void WebPage::RecordVerdict(const std::string& url, bool takenOver) {
    std::lock_guard guard(lock_);
    verdicts_.emplace_back(WithoutFragment(url), takenOver);
    if (verdicts_.size() > kMaxVerdicts) verdicts_.pop_front();
}

std::optional<bool> WebPage::ConsumeVerdict(const std::string& url) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(verdicts_.begin(), verdicts_.end(),
                                    [&](const auto& verdict) { return verdict.first == WithoutFragment(url); });
    if (found == verdicts_.end()) return std::nullopt;
    const bool takenOver = found->second;
    verdicts_.erase(found);
    return takenOver;
}

bool WebPage::Decide(const std::string& url, bool appLoad) {
    // The page's navigation was offered when the page asked for it; one the browser did not
    // report that way is offered now, unless it is a URL the app loaded itself.
    if (const auto verdict = ConsumeVerdict(url)) return *verdict;
    return !appLoad && AskListener(url);
}

bool WebPage::MessageAllowed(int contextId) {
    std::lock_guard guard(lock_);
    const auto found = contexts_.find(contextId);
    if (found == contexts_.end() || found->second.frameId != targetId_) return false;
    // A web page may send from its own origin only, not from a page it went on to.
    const std::string origin = WebOrigin(firstUrl_);
    return origin.empty() || found->second.origin == origin;
}

void WebPage::OnEvent(const std::string& method, const json& params) {
    if (method == "Page.frameRequestedNavigation" && kind_ == PageKind::Embedded) {
        // The page navigates (a link, a script, a form): the app may take the URL over.
        // Web addresses are then held or let through when their request comes, below.
        const std::string url = TextOr(params, "url");
        const bool sameTab = TextOr(params, "disposition") == "currentTab";
        Post([self = shared_from_this(), url, sameTab] {
            const bool takenOver = self->AskListener(url);
            self->RecordVerdict(url, takenOver);
            // Pop-ups are blocked: like a web view without windows, a new window's page loads here.
            if (!takenOver && !sameTab) self->Load(url);
        });
    } else if (method == "Fetch.requestPaused") {
        const std::string requestId = TextOr(params, "requestId");
        const json& request = params.value("request", json::object());
        const std::string url = TextOr(request, "url") + TextOr(request, "urlFragment");
        const bool redirected = params.contains("redirectedRequestId");
        // Told now, while the browser's answer to the app's load cannot have come yet.
        const bool appLoad = !redirected && ConsumeAppLoad(url);
        Post([self = shared_from_this(), requestId, url, redirected, appLoad] {
            // A server's redirect is offered like a page-made navigation; the URL the app
            // loaded itself is loaded.
            const bool takenOver = redirected ? self->AskListener(url) : self->Decide(url, appLoad);
            self->Command([browser = self->browser_, requestId, takenOver](const std::string& session) {
                if (takenOver)
                    browser->Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}}, session);
                else
                    browser->Send("Fetch.continueRequest", {{"requestId", requestId}}, session);
            });
        });
    } else if (method == "Page.frameStartedNavigating" && kind_ == PageKind::Embedded) {
        // A navigation that no request carries out (a custom scheme): decided here if the
        // page's own request for it went unreported.
        const std::string url = TextOr(params, "url");
        if (FetchedOverNetwork(url)) return;
        const bool appLoad = ConsumeAppLoad(url);
        Post([self = shared_from_this(), url, appLoad] { self->Decide(url, appLoad); });
    } else if (method == "Page.screencastFrame") {
        const auto frame = params.find("sessionId");
        if (frame != params.end()) {
            const json acknowledgement{{"sessionId", *frame}};
            Command([browser = browser_, acknowledgement](const std::string& session) {
                browser->Send("Page.screencastFrameAck", acknowledgement, session);
            });
        }
        auto picture = DecodePagePicture(TextOr(params, "data"));
        if (!picture) return;
        std::lock_guard guard(lock_);
        picture_ = std::make_shared<const PagePicture>(std::move(*picture));
        ++pictureSerial_;
    } else if (method == "Page.frameNavigated" || method == "Page.lifecycleEvent" || method == "Page.loadEventFired") {
        // A new document is cast afresh; a page shown while it was between documents is
        // cast once it is in one.
        const bool newDocument =
            method == "Page.frameNavigated" && !params.value("frame", json::object()).contains("parentId");
        bool cast = false;
        {
            std::lock_guard guard(lock_);
            cast = screencasting_ && (newDocument || screencastRefused_);
            if (cast) screencastRefused_ = false;
        }
        if (cast) SendScreencast(true);
    } else if (method == "Runtime.executionContextCreated") {
        const json& context = params.value("context", json::object());
        const json& aux = context.value("auxData", json::object());
        std::lock_guard guard(lock_);
        contexts_[context.value("id", 0)] = {TextOr(aux, "frameId"), TextOr(context, "origin")};
    } else if (method == "Runtime.executionContextDestroyed") {
        std::lock_guard guard(lock_);
        contexts_.erase(params.value("executionContextId", 0));
    } else if (method == "Runtime.executionContextsCleared") {
        std::lock_guard guard(lock_);
        contexts_.clear();
    } else if (method == "Runtime.bindingCalled" && kind_ == PageKind::Activity) {
        if (TextOr(params, "name") != kActivityBinding || !MessageAllowed(params.value("executionContextId", 0))) return;
        engine::java::ObjectPtr listener;
        {
            std::lock_guard guard(lock_);
            listener = listener_;
        }
        if (!listener) return;
        Post([listener, message = TextOr(params, "payload")] {
            listener->Invoke("OnMessageReceived", {message}, types::Void());
        });
    } else if (method == "Inspector.targetCrashed") {
        engine::Debug::LogError("Webview: the page crashed");
    }
}

// ---- WebEngine ----------------------------------------------------------------------

WebEngine::WebEngine(CallbackThread& thread) : thread_(thread), router_(std::make_shared<SessionRouter>()) {}

// The application is going: only the pages and the browser are left to end.
WebEngine::~WebEngine() { ShutDown(); }

namespace {

// Profiles of earlier runs that ended without closing their browser: Chromium's lock names
// the process that used it.
void RemoveAbandonedProfiles(const std::filesystem::path& parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        if (!entry.is_directory(error) || entry.path().filename().string().rfind("profile-", 0) != 0) continue;
        const auto lock = std::filesystem::read_symlink(entry.path() / "SingletonLock", error);
        const std::string owner = error ? std::string() : lock.string();
        const auto dash = owner.rfind('-');
        const long pid = dash == std::string::npos ? 0 : std::strtol(owner.c_str() + dash + 1, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace

void WebEngine::StartBrowser() {
    const auto parent = engine::Application::Current()->options().dataDirectory / "cache" / "webview";
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    RemoveAbandonedProfiles(parent);
    chromium::BrowserOptions options;
    options.executable = executable_;
    options.profileParent = parent;
    auto router = router_;
    try {
        browser_ = chromium::DevToolsBrowser::Launch(
            options,
            [router](const std::string& method, const json& params, const std::string& sessionId) {
                if (sessionId.empty()) return;
                if (auto page = router->Find(sessionId)) page->OnEvent(method, params);
            },
            [](const std::string& why) { engine::Debug::LogError("Webview: the web engine stopped: " + why); });
    } catch (const chromium::BrowserUnavailable& error) {
        // A missing browser is what Android raises for a device without a WebView provider.
        const bool missing = access(executable_.c_str(), X_OK) != 0;
        throw engine::java::JavaException(
            "android.util.AndroidRuntimeException",
            std::string(missing ? "android.webkit.WebViewFactory$MissingWebViewPackageException: Failed to load "
                                  "WebView provider: No WebView installed ("
                                : "the web engine could not start (") +
                error.what() + ")");
    }
}

std::shared_ptr<WebPage> WebEngine::OpenPage(PageKind kind) {
    if (!engine::MainThread::IsCurrent())
        throw engine::java::JavaException("android.view.ViewRootImpl$CalledFromWrongThreadException",
                                          "Only the original thread that created a view hierarchy can touch its views.");
    if (browser_ && !browser_->Alive()) Close();
    if (!browser_) StartBrowser();
    if (!refreshing_) {
        refresh_ = engine::Application::Current()->AddFrameService(engine::FramePhase::Network, [this] { Refresh(); });
        refreshing_ = true;
    }
    const float dpi = engine::Application::device().screenDpi;
    const ScreenArea area = AreaOf(kind);
    WebPage::Viewport viewport{
        std::max(1, static_cast<int>(std::lround(engine::Screen::width() * (area.right - area.left)))),
        std::max(1, static_cast<int>(std::lround(engine::Screen::height() * (area.top - area.bottom)))),
        std::clamp(dpi > 0 ? dpi / 160.0 : 1.0, 1.0, 4.0)};
    auto page = std::make_shared<WebPage>(kind, browser_, thread_, viewport);
    pages_.push_back(page);
    std::weak_ptr<WebPage> weak = page;
    std::weak_ptr<chromium::DevToolsBrowser> browser = browser_;
    auto router = router_;
    browser_->Send("Target.createTarget", {{"url", "about:blank"}}, {},
                   [weak, browser, router](const json& result, const std::string& error) {
                       auto live = browser.lock();
                       if (!error.empty() || !live) {
                           engine::Debug::LogError("Webview: the page could not be opened: " + error);
                           return;
                       }
                       const std::string target = TextOr(result, "targetId");
                       live->Send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, {},
                                  [weak, router, target](const json& attached, const std::string& failed) {
                                      auto page = weak.lock();
                                      if (!page) return;
                                      if (!failed.empty()) {
                                          engine::Debug::LogError("Webview: the page could not be opened: " + failed);
                                          return;
                                      }
                                      const std::string session = TextOr(attached, "sessionId");
                                      {
                                          std::lock_guard guard(router->lock);
                                          router->pages[session] = page;
                                      }
                                      page->Attached(target, session);
                                  });
                   });
    return page;
}

void WebEngine::Refresh() {
    bool anyOpen = false;
    std::erase_if(pages_, [&](const std::weak_ptr<WebPage>& weak) {
        auto page = weak.lock();
        if (!page || page->closed()) return true;
        page->Refresh();
        anyOpen = true;
        return false;
    });
    // A page runs at the real pace: a simulated frame waits for it while one is open, so a
    // script's "seconds 2" gives the page two seconds.
    if (auto* simulated = dynamic_cast<engine::SimulatedClock*>(&engine::Application::Current()->clock()))
        simulated->KeepRealTime(this, anyOpen);
}

void WebEngine::Close() {
    ShutDown();
    if (refreshing_) {
        if (auto* app = engine::Application::Current()) {
            app->RemoveFrameService(refresh_);
            if (auto* simulated = dynamic_cast<engine::SimulatedClock*>(&app->clock()))
                simulated->KeepRealTime(this, false);
        }
        refreshing_ = false;
    }
}

void WebEngine::ShutDown() {
    for (const auto& weak : pages_)
        if (auto page = weak.lock()) page->Close();
    pages_.clear();
    if (browser_) browser_->Close();
    browser_.reset();
    std::lock_guard guard(router_->lock);
    router_->pages.clear();
}

}  // namespace platform::android
