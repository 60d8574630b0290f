// The console in a real browser: Chromium, headless, over TLS from the service on loopback,
// after one game run. It logs in, reads each page (saving a picture of it for the README),
// has a bad document refused and edits the advertising document that the next run receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backend/tokens.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/net/test_certificates.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/apps/console/headless_chromium.hpp"
#include "tests/backend/running_backend.hpp"

namespace {

using nlohmann::json;

const backend::AppKey kApp{"com.tarvo.hexabrawl", "Google_PlayStore"};

class ConsoleInABrowser : public ::testing::Test {
protected:
    engine::testing::ChildRun Game(std::vector<std::string> arguments) {
        engine::testing::ChildOptions options;
        options.environment.emplace("DISPLAY", std::nullopt);
        options.environment.emplace("WAYLAND_DISPLAY", std::nullopt);
        arguments.insert(arguments.begin(), {"--data-dir", (directory.path() / "game").string(), "--backend",
                                             backend.BaseUrl(), "--backend-ca", certificates.authority.string()});
        auto run = engine::testing::RunChild(HEXA_GAME_BINARY, arguments, options);
        EXPECT_TRUE(run.Succeeded()) << run.Summary() << "\n" << run.err;
        return run;
    }
    // Where the pictures go: beside the build, for the README (docs/screenshots keeps copies).
    std::filesystem::path Pictures() {
        const char* build = std::getenv("HEXA_TEST_BINARY_DIR");
        const auto folder = build ? std::filesystem::path(build) / "console-screenshots" : directory.path() / "shots";
        std::filesystem::create_directories(folder);
        return folder;
    }
    void Picture(console_test::HeadlessChromium& browser, const std::string& name) {
        const std::string png = browser.Screenshot();
        ASSERT_GT(png.size(), 1000u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        std::ofstream(Pictures() / (name + ".png"), std::ios::binary) << png;
    }

    engine::testing::TempDirectory directory;
    engine::testing::TestCertificates certificates{directory.path()};
    backend_test::RunningBackend backend{directory.path() / "backend", certificates.localhost};
};

TEST_F(ConsoleInABrowser, LogsInShowsEachPageRefusesABadDocumentAndItsEditReachesTheGame) {
    Game({"--autoplay-levels", "3"});
    const std::string token = backend::NewToken();
    backend.storage().AddConsoleToken(backend::HashToken(token));

    const auto profile = directory.path() / "profile";
    std::filesystem::create_directories(profile);
    console_test::HeadlessChromium browser(profile, {"--ignore-certificate-errors-spki-list=" +
                                                     console_test::PublicKeyPin(certificates.localhost.certificate)});
    browser.Viewport(1200, 900, false);

    // Without a session, a page is the login form; the wrong token is refused.
    browser.Navigate(backend.Url("/console/levels"));
    ASSERT_EQ(browser.Evaluate("location.protocol"), "https:");
    ASSERT_EQ(browser.Evaluate("!!document.querySelector('form[action=\"/console/login\"] input[name=token]')"), true)
        << browser.Text();
    Picture(browser, "console-login");
    browser.AndWaitForLoad([&] {
        browser.Evaluate("document.querySelector('input[name=token]').value = " + json(token).dump() +
                         "; document.querySelector('form').submit(); true");
    });
    EXPECT_EQ(browser.Evaluate("location.pathname"), "/console/");
    EXPECT_EQ(browser.Evaluate("document.cookie"), "") << "the session cookie is out of the page's reach";

    // The run's session and its day.
    const std::string overview = browser.Text();
    std::string session;
    for (const auto& event : backend.storage().LastAnalyticsEvents(1000))
        if (event.provider == "engine") session = event.session;
    ASSERT_FALSE(session.empty());
    EXPECT_NE(overview.find(session), std::string::npos) << overview;
    EXPECT_EQ(browser.Evaluate("document.querySelectorAll('svg rect').length >= 30"), true);
    Picture(browser, "console-overview");

    browser.Navigate(backend.Url("/console/levels"));
    const std::string levels = browser.Text();
    for (const char* row : {"Level 1\t1\t1", "Level 2\t1\t1", "Level 3\t1\t1"})
        EXPECT_NE(levels.find(row), std::string::npos) << row << "\n" << levels;
    Picture(browser, "console-levels");

    browser.Navigate(backend.Url("/console/events?name=GameOver"));
    EXPECT_NE(browser.Text().find("OnLevelFail = 3"), std::string::npos);
    browser.Navigate(backend.Url("/console/events"));
    Picture(browser, "console-events");
    browser.Navigate(backend.Url("/console/requests?path=/ingest/"));
    EXPECT_NE(browser.Text().find("/ingest/v1/batch"), std::string::npos);
    Picture(browser, "console-requests");

    // A document that is not JSON is refused with the reason, and nothing is stored.
    browser.Navigate(backend.Url("/console/config"));
    Picture(browser, "console-configuration");
    const auto save = [&](const std::string& kind, const std::string& document) {
        browser.AndWaitForLoad([&] {
            browser.Evaluate("const form = document.querySelector('#" + kind +
                             " form'); form.querySelector('textarea').value = " + json(document).dump() +
                             "; form.querySelector('button').click(); true");
        });
    };
    save("preconfig", R"({"country": "DE",)");
    EXPECT_NE(browser.Text().find("Not saved: not valid JSON"), std::string::npos) << browser.Text();
    EXPECT_FALSE(backend.storage().Config(kApp, backend::ConfigKind::PreConfiguration));

    // An edited waterfall, its version left as it was: the next run gets version 2 and stores it.
    save("ads", R"({"version": 1, "default": [{"network": "chartboost", "type": "interstitial",
                   "placementId": "Start", "cacheLimit": 2}]})");
    EXPECT_NE(browser.Text().find("Saved: Advertising, version 2"), std::string::npos) << browser.Text();
    const auto script = directory.path() / "script.txt";
    std::ofstream(script) << "seconds 30\nprint AdManager.ConfigVersion\nprint AdManager.InterstitialWaterfall\n";
    const auto run = Game({"--script", script.string()});
    EXPECT_NE(run.out.find("AdManager.ConfigVersion = 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("chartboost/default/Start/2/"), std::string::npos) << run.out;

    // On a phone's width the overview still reads.
    browser.Viewport(390, 844, true);
    browser.Navigate(backend.Url("/console/"));
    EXPECT_EQ(browser.Evaluate("document.documentElement.scrollWidth <= 390"), true);
    Picture(browser, "console-overview-phone");
}

}  // namespace
