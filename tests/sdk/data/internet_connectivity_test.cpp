#include "sdk/data/internet_connectivity.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "tests/engine/net/net_test_support.hpp"

namespace {

using engine::testing::LoopbackServer;
using engine::testing::ScriptedAnswer;
using Tarvo::Core::Utils::InternetConnectivity;

class ProbeHost : public engine::Behaviour {
    ENGINE_COMPONENT("ProbeHost")
};

// The probe on the simulated clock at 10 frames per second, against a loopback target.
class ConnectivityTest : public ::testing::Test {
protected:
    ConnectivityTest() {
        engine::WebRequests::SetExtraCertificateAuthorities(certificates.authority);
        app.SetFramePeriod(0.1);
    }
    void StartProbe() {
        auto* host = engine::GameObject::Create("Probe")->AddComponent<ProbeHost>();
        host->StartRoutine(InternetConnectivity::CheckInternetConnection(*host, server.Url()));
    }
    std::size_t Probes() const { return server.Requests().size(); }

    engine::testing::TempDirectory directory;
    engine::testing::TestCertificates certificates{directory.path()};
    engine::testing::TestApp app;
    LoopbackServer server{certificates.localhost};
};

TEST_F(ConnectivityTest, OfflineProbesAboutOnceASecond) {
    server.Answer(ScriptedAnswer{503, {}, ""});
    StartProbe();
    nettest::PacedSeconds(app, 10.05);
    EXPECT_FALSE(InternetConnectivity::IsConnected());
    // At 1 s, then every second plus the frame the answer takes.
    EXPECT_GE(Probes(), 8u);
    EXPECT_LE(Probes(), 10u);
}

TEST_F(ConnectivityTest, OnlineProbesAboutEverySixSeconds) {
    StartProbe();
    nettest::PacedSeconds(app, 0.9);
    EXPECT_EQ(Probes(), 0u);
    EXPECT_FALSE(InternetConnectivity::IsConnected());
    nettest::PacedSeconds(app, 0.6);
    EXPECT_EQ(Probes(), 1u);
    EXPECT_TRUE(InternetConnectivity::IsConnected());
    EXPECT_EQ(server.Requests().at(0).method, "HEAD");
    nettest::PacedSeconds(app, 5.0);  // 6.5 s
    EXPECT_EQ(Probes(), 1u);
    nettest::PacedSeconds(app, 3.5);  // 10 s: the second went out at about 7.2 s
    EXPECT_EQ(Probes(), 2u);
    nettest::PacedSeconds(app, 6.0);  // 16 s: the third at about 13.4 s
    EXPECT_EQ(Probes(), 3u);
}

TEST_F(ConnectivityTest, TargetSilentForFiveSecondsCountsAsOffline) {
    server.Answer([](const engine::testing::ReceivedRequest&) { return ScriptedAnswer{}; });
    StartProbe();
    nettest::PacedSeconds(app, 1.5);
    ASSERT_TRUE(InternetConnectivity::IsConnected());
    server.Answer([](const engine::testing::ReceivedRequest&) {
        ScriptedAnswer silent;
        silent.hang = true;
        return silent;
    });
    nettest::PacedSeconds(app, 7.5);  // 9 s: the second probe went out at about 7.2 s
    EXPECT_EQ(Probes(), 2u);
    EXPECT_TRUE(InternetConnectivity::IsConnected());
    nettest::PacedSeconds(app, 4.0);  // 13 s: five seconds have passed without an answer
    EXPECT_FALSE(InternetConnectivity::IsConnected());
    nettest::PacedSeconds(app, 1.5);  // offline again: the next probe about a second later
    EXPECT_EQ(Probes(), 3u);
}

TEST_F(ConnectivityTest, NetworkSwitchedOffKeepsItDisconnected) {
    engine::WebRequests::SetOffline(true);
    StartProbe();
    nettest::PacedSeconds(app, 5);
    EXPECT_FALSE(InternetConnectivity::IsConnected());
    EXPECT_EQ(Probes(), 0u);
}

}  // namespace
