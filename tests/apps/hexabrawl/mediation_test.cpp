// The advertising configuration's whole road, through the game executable: a studio's
// document on the backend (on loopback) becomes the game's waterfall, is kept under
// "ad_config", and carries the next run without a network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"
#include "engine/testing/net/test_certificates.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/backend/running_backend.hpp"

namespace {

class MediationScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(network_) << R"({"locations": {"Start": {"fill": 0}, "Middle": {"fill": 1}}})";
        service_.storage().SetConfig({"com.tarvo.hexabrawl", "Google_PlayStore"}, backend::ConfigKind::Advertising,
                                     R"({"version": 2,
                                         "default": [{"type": "interstitial", "placementId": "Start", "cacheLimit": 2},
                                                     {"type": "interstitial", "placementId": "Middle", "cacheLimit": 1}],
                                         "rewarded": [{"type": "rewarded", "placementId": "Default"}]})");
    }

    // Plays `script` on the data directory with `connection` options; the printed lines and the log.
    engine::testing::ChildRun Play(const std::string& script, std::vector<std::string> connection) {
        const auto file = temp_.path() / "script.txt";
        std::ofstream(file) << script;
        std::vector<std::string> arguments{"--data-dir",      data_.string(), "--ad-network",
                                           network_.string(), "--script",     file.string()};
        arguments.insert(arguments.end(), connection.begin(), connection.end());
        engine::testing::ChildOptions options;
        options.environment.emplace("DISPLAY", std::nullopt);  // headless, whatever the machine has
        options.environment.emplace("WAYLAND_DISPLAY", std::nullopt);
        auto run = engine::testing::RunChild(HEXA_GAME_BINARY, arguments, options);
        EXPECT_TRUE(run.Succeeded()) << run.Summary() << "\n" << run.err;
        return run;
    }
    std::vector<std::string> Online() {
        return {"--backend", service_.BaseUrl(), "--backend-ca", certificates_.authority.string()};
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    engine::testing::TempDirectory temp_;
    engine::testing::TestCertificates certificates_{temp_.path()};
    backend_test::RunningBackend service_{temp_.path() / "backend", certificates_.localhost};
    std::filesystem::path data_ = temp_.path() / "game";
    std::filesystem::path network_ = temp_.path() / "network.json";
};

TEST_F(MediationScenarioTest, TheStudiosWaterfallReachesTheGameAndOutlastsTheNetwork) {
    const std::string script = R"(seconds 30
print AdManager.ConfigSource
print AdManager.ConfigVersion
print AdManager.InterstitialWaterfall
print AdManager.RewardedWaterfall
print Ads_Core.InterstitialState
)";
    const auto online = Play(script, Online());
    EXPECT_EQ(
        Lines(online.out),
        (std::vector<std::string>{
            "AdManager.ConfigSource = fetched", "AdManager.ConfigVersion = 2",
            "AdManager.InterstitialWaterfall = chartboost/default/Start/2/Free, chartboost/default/Middle/1/Loaded",
            "AdManager.RewardedWaterfall = chartboost/rewarded/Default/999/Loaded",
            "Ads_Core.InterstitialState = Loaded"}));
    const auto failed = online.err.find("AdManager >> Ad Loading failed : chartboost for placement default");
    const auto loaded = online.err.find("AdManager >> Ad Loaded : chartboost for placement default");
    ASSERT_NE(failed, std::string::npos) << online.err;
    ASSERT_NE(loaded, std::string::npos);
    EXPECT_LT(failed, loaded);

    const auto offline = Play(script, {"--offline"});
    const auto lines = Lines(offline.out);
    ASSERT_EQ(lines.size(), 5u) << offline.err;
    EXPECT_EQ(lines[0], "AdManager.ConfigSource = stored");
    EXPECT_EQ(lines[1], "AdManager.ConfigVersion = 2");
    EXPECT_EQ(lines[2],
              "AdManager.InterstitialWaterfall = chartboost/default/Start/2/Free, chartboost/default/Middle/1/Loaded");
}

}  // namespace
