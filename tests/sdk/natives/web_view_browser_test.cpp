// The web views end to end: the SDK's classes on the native library's web engine, a real
// headless Chromium, against pages served on loopback. One browser per test program: the
// main paths share one test. Also run under ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/testing/net/loopback_server.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/image.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/natives/tarvo_web_view.hpp"
#include "sdk/natives/tarvo_web_view_activity.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using Tarvo::WebView::TarvoWebView;

// Texts heard on the library's thread, read on the test's.
class Heard {
public:
    void Add(const std::string& text) {
        std::lock_guard guard(lock_);
        texts_.push_back(text);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard guard(lock_);
        return texts_;
    }
    bool Has(const std::string& text) const {
        const auto texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

// Runs frames until `done` holds; a page runs at the real pace, so the limit is in real time.
bool FramesUntil(engine::testing::TestApp& app, const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.Frames(1);
    }
    return true;
}

std::string Page(const std::string& title, const std::string& body = {}) {
    return "<!doctype html><title>" + title + "</title><body style=\"margin:0;background:#22aa66\">" + body +
           "</body>";
}

bool Requested(const engine::testing::LoopbackServer& server, const std::string& target) {
    for (const auto& request : server.Requests())
        if (request.target == target) return true;
    return false;
}

// The picture drawn for a shown page, or none.
const engine::Texture* ShownPicture(const char* overlay) {
    auto* root = engine::GameObject::Find(overlay);
    auto* image = root ? root->GetComponentInChildren<engine::Image>() : nullptr;
    // The last image under the root is the page itself (an edge may lie under it).
    if (auto* page = root ? root->FindInChildren("Page") : nullptr) image = page->GetComponent<engine::Image>();
    return image && image->sprite ? image->sprite->texture.get() : nullptr;
}

TEST(WebViewBrowser, PagesOnLoopbackLoadRunScriptsShowOverTheGameAndHandTheirNavigationsToTheGame) {
    engine::testing::TestApp app(engine::testing::OnDevice("android-phone"));
    platform::android::InstallNativeLibrary();
    sdk_test::PlaceManager({});
    engine::testing::LoopbackServer server;
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    server.Answer([&](const engine::testing::ReceivedRequest& request) {
        engine::testing::ScriptedAnswer answer;
        answer.headers = {{"Content-Type", "text/html"}};
        if (request.target == "/offer")
            // The activity's page sends a message; a frame of another origin inside it cannot.
            answer.body = Page("Offer", "<script>TarvoWebViewActivity.postMessage('reward=5')</script>"
                                        "<iframe src=\"http://localhost:" +
                                            std::to_string(server.port()) + "/intruder\"></iframe>");
        else if (request.target == "/intruder")
            answer.body = Page("Intruder", "<script>tarvoActivityMessage('forged')</script>");
        else
            answer.body = Page(request.target.substr(1));
        return answer;
    });

    const auto view = TarvoWebView::Create();
    std::vector<std::string> overridden;  // main thread
    view->OverrideUrlSchemes([&](const std::string& url) { overridden.push_back(url); },
                             {"tarvo://", site + "/cb", "tarvo://"});
    Heard results;
    int serial = 0;
    // The script's result, waited for.
    const auto evaluate = [&](const std::string& script) {
        const std::string tag = std::to_string(++serial) + " ";
        view->EvaluateJS(script, [&results, tag](const std::string& result) { results.Add(tag + result); });
        std::string answer = "(no answer)";
        FramesUntil(app, [&] {
            for (const auto& text : results.Texts())
                if (text.rfind(tag, 0) == 0) return answer = text.substr(tag.size()), true;
            return false;
        });
        return answer;
    };

    // The URL the game loads is loaded, even one under a prefix it takes over.
    view->LoadUrl(site + "/cb?direct=1");
    ASSERT_TRUE(FramesUntil(app, [&] { return Requested(server, "/cb?direct=1"); }));
    view->LoadUrl(site + "/start");
    ASSERT_TRUE(FramesUntil(app, [&] { return evaluate("document.title") == "\"start\""; }));

    // Results come as Android gives them: JSON, and null for nothing or a thrown error.
    for (const auto& [script, expected] : std::vector<std::pair<std::string, std::string>>{
             {"({a: [1, 'x'], b: true})", R"({"a":[1,"x"],"b":true})"},
             {"void 0", "null"},
             {"(() => { throw new Error('no'); })()", "null"},
             {"6 * 7", "42"}})
        EXPECT_EQ(evaluate(script), expected) << script;

    // The page's own navigations: taken over under a prefix and not loaded, else loaded.
    view->EvaluateJS("location.href = '/cb?code=7'");
    ASSERT_TRUE(FramesUntil(app, [&] { return !overridden.empty(); }));
    view->EvaluateJS("location.href = 'tarvo://done?code=42'");
    ASSERT_TRUE(FramesUntil(app, [&] { return overridden.size() == 2; }));
    EXPECT_EQ(overridden, (std::vector<std::string>{site + "/cb?code=7", "tarvo://done?code=42"}));
    view->EvaluateJS("location.href = '/next'");
    ASSERT_TRUE(FramesUntil(app, [&] { return evaluate("document.title") == "\"next\""; }));
    EXPECT_FALSE(Requested(server, "/cb?code=7"));
    EXPECT_EQ(overridden.size(), 2u);

    // Shown, the page's picture lies over the game.
    view->SetVisible(true);
    ASSERT_TRUE(FramesUntil(app, [] { return ShownPicture("WebView") != nullptr; }));
    const engine::Texture* picture = ShownPicture("WebView");
    const auto& pixels = picture->Pixels();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[pixels.size() / 2], 0x22aa66ffu);
    view->ClearCache();
    view->Dispose();
    app.Frames(1);
    EXPECT_EQ(engine::GameObject::Find("WebView"), nullptr);
    EXPECT_EQ(view->NativeCalls().back(), "destroy");

    // The activity: full window, its own page's messages reach the game, Back closes it.
    Heard messages;
    TarvoWebViewActivity::SetMessageReceived([&](const std::string& message) { messages.Add(message); });
    TarvoWebViewActivity::ShowWebView(site + "/offer");
    ASSERT_TRUE(FramesUntil(app, [&] { return messages.Has("reward=5") && Requested(server, "/intruder"); }));
    app.Frames(30);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"reward=5"});
    ASSERT_NE(engine::GameObject::Find("WebViewActivity"), nullptr);
    engine::Input::QueueKeyPress(engine::KeyCode::Escape);
    app.Frames(3);
    EXPECT_EQ(engine::GameObject::Find("WebViewActivity"), nullptr);
}

TEST(WebViewBrowser, WithoutABrowserTheWebViewsReportAnAbsentWebEngineAndTheGamePlaysOn) {
    engine::testing::TestApp app(engine::testing::OnDevice("android-phone"));
    platform::android::NativeLibraryOptions options;
    options.browserExecutable = "/nonexistent/chromium";
    platform::android::InstallNativeLibrary(options);
    sdk_test::PlaceManager({});
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TarvoWebView::Create();
            FAIL() << "a web view without a browser";
        } catch (const engine::java::JavaException& error) {
            EXPECT_EQ(error.javaClass(), "android.util.AndroidRuntimeException");
            EXPECT_NE(error.message().find("No WebView installed"), std::string::npos) << error.message();
        }
    }
    EXPECT_THROW(TarvoWebViewActivity::ShowWebView("http://127.0.0.1:1/"), engine::java::JavaException);
    app.Frames(10);
}

}  // namespace
