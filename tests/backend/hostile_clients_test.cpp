// The service against hostile clients on loopback: slow or silent connections, oversized and
// malformed requests, deep nesting, floods of events and wrong tokens. Each case runs in a
// bounded time on the real transport, its I/O threads and its worker pool.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/testing/test_app.hpp"
#include "tests/backend/raw_client.hpp"
#include "tests/backend/running_backend.hpp"

namespace {

using backend_test::BackendOptions;
using backend_test::HttpGet;
using backend_test::HttpPostForm;
using backend_test::RawClient;
using namespace std::chrono_literals;

std::string Encoded(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

class ThreadedBackend : public ::testing::Test {
protected:
    void Start(BackendOptions options = {}) {
        backend = std::make_unique<backend_test::RunningBackend>(data.path(), certificates.localhost, options);
    }
    static BackendOptions Plain() {
        BackendOptions options;
        options.tls = false;
        return options;
    }
    int Ask(const std::string& request, std::chrono::milliseconds limit = 5s) {
        RawClient client(backend->Port());
        if (!client.Send(request)) return 0;
        return RawClient::Status(client.ReadAnswer(limit));
    }
    std::string OpenSession(const std::string& device = "device-1") {
        RawClient client(backend->Port());
        client.Send(HttpPostForm(
            "/amazon_rtn/tarvo_analytics.php?op=init",
            "version=1&platform=Android&device=Pixel&device_id=" + device + "&project_id=com.a&project_version=1"));
        const auto answer = client.ReadAnswer();
        if (RawClient::Status(answer) != 200) return "";
        return nlohmann::json::parse(answer->substr(answer->find("\r\n\r\n") + 4))["session_id"];
    }
    std::string LogBody(const std::string& session, const std::string& document) {
        return "session_id=" + session + "&events_data=" + Encoded(document);
    }

    engine::testing::TempDirectory directory;
    engine::testing::TempDirectory data;
    engine::testing::TestCertificates certificates{directory.path()};
    std::unique_ptr<backend_test::RunningBackend> backend;
};

TEST_F(ThreadedBackend, SlowClientsHoldingEveryConnectionDoNotLockOutANewClient) {
    auto options = Plain();
    options.limits.connections = 32;
    options.limits.connectionsPerClient = 16;
    Start(options);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int round = 0; round < 10; ++round) {
        // Each slow client sends part of a header, then nothing.
        for (int i = 0; i < 10; ++i) {
            slow.push_back(std::make_unique<RawClient>(backend->Port()));
            slow.back()->Send("GET /health HTTP/1.1\r\nX-Slow: ");
        }
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(Ask(HttpGet("/health"), 1s), 200) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    }
    // The oldest slow ones made room: they were closed, not the newcomers.
    EXPECT_TRUE(slow.front()->ClosedWithin(1s));
}

TEST_F(ThreadedBackend, SilentAndSlowConnectionsMeetTheirDeadlines) {
    auto options = Plain();
    options.limits.firstByteTimeout = 300ms;
    options.limits.idleTimeout = 600ms;
    options.limits.headerTimeout = 400ms;
    options.limits.readTimeout = 500ms;
    Start(options);

    RawClient silent(backend->Port());
    EXPECT_TRUE(silent.ClosedWithin(3s)) << "a connection that never sends";

    RawClient keptAlive(backend->Port());
    keptAlive.Send(HttpGet("/health"));
    EXPECT_EQ(RawClient::Status(keptAlive.ReadAnswer()), 200);
    std::this_thread::sleep_for(400ms);
    keptAlive.Send(HttpGet("/health"));
    EXPECT_EQ(RawClient::Status(keptAlive.ReadAnswer()), 200) << "still open within the idle time-out";
    EXPECT_TRUE(keptAlive.ClosedWithin(3s)) << "closed once idle past it";

    RawClient dripping(backend->Port());
    const auto started = std::chrono::steady_clock::now();
    bool open = true;
    for (const char c : HttpGet("/health")) {
        if (!dripping.Send(std::string(1, c)) || dripping.ClosedWithin(100ms)) {
            open = false;
            break;
        }
    }
    EXPECT_FALSE(open) << "a header sent a byte every 100 ms outlasts the header time-out";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    RawClient slowBody(backend->Port());
    slowBody.Send(HttpPostForm("/config/ads", std::string(100, 'a')).substr(0, 150));
    EXPECT_TRUE(slowBody.ClosedWithin(3s)) << "a body that never ends";
}

TEST_F(ThreadedBackend, SilentTlsClientsMeetTheHandshakeDeadlineAndMakeRoomWhenTheCapIsReached) {
    BackendOptions options;
    options.limits.handshakeTimeout = 400ms;
    options.limits.connections = 4;
    options.limits.connectionsPerClient = 4;
    Start(options);
    RawClient first(backend->Port());
    std::vector<std::unique_ptr<RawClient>> others;
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 3; ++i) others.push_back(std::make_unique<RawClient>(backend->Port()));
    std::this_thread::sleep_for(50ms);
    RawClient newcomer(backend->Port());
    EXPECT_TRUE(first.ClosedWithin(300ms)) << "the oldest waiting connection makes room, before its own deadline";
    EXPECT_TRUE(newcomer.ClosedWithin(3s)) << "and every silent one goes at the handshake deadline";
}

TEST_F(ThreadedBackend, OversizedMalformedAndFoldedRequestsAreRefusedAndTheServiceGoesOn) {
    Start(Plain());
    struct Case {
        std::string request;
        int status;
    };
    std::string manyFields;
    for (int i = 0; i < 70; ++i) manyFields += "X-Field-" + std::to_string(i) + ": 1\r\n";
    const Case cases[] = {
        {HttpGet("/health", "X-Big: " + std::string(20000, 'a') + "\r\n"), 431},
        {HttpGet("/health", manyFields), 431},
        {HttpPostForm("/config/ads", std::string(1024 * 1024 + 1, 'a')), 413},
        {HttpGet("/health", "X-Folded: one\r\n two\r\n"), 400},
        {HttpGet("/health", "X-Folded: one\r\n\ttwo\r\n"), 400},
        {"GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: nope\r\n\r\n", 400},
        {"BREW /health HTCPCP/1.0\r\n\r\n", 400},
        {HttpGet("/api/editorconfig/gp/com.a", "Authorization: Bearer tvb_wrong\r\n"), 401},
        {HttpGet("/api/editorconfig/gp/com.a", "Authorization: bearer\r\n"), 401},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Ask(testCase.request), testCase.status) << testCase.request.substr(0, 60);
        EXPECT_EQ(Ask(HttpGet("/health")), 200);
    }
}

TEST_F(ThreadedBackend, DeeplyNestedEventsAreRefusedNamingTheLimitAndTheNextRequestIsAnswered) {
    Start(Plain());
    const std::string session = OpenSession();
    ASSERT_FALSE(session.empty());
    RawClient client(backend->Port());
    client.Send(HttpPostForm("/amazon_rtn/tarvo_analytics.php?op=log",
                             LogBody(session, std::string(70000, '[') + std::string(70000, ']'))));
    const auto answer = client.ReadAnswer();
    ASSERT_EQ(RawClient::Status(answer), 400);
    EXPECT_NE(answer->find("limit of 64 levels"), std::string::npos) << *answer;
    EXPECT_EQ(Ask(HttpPostForm("/amazon_rtn/tarvo_analytics.php?op=log", LogBody(session, R"({"e":1})"))), 200);
}

TEST_F(ThreadedBackend, AFloodOfEventsFromOneSessionOrDeviceStopsAtItsQuota) {
    auto options = Plain();
    options.quotas.perSession = {1000, 3u << 20, std::chrono::hours(1)};
    options.quotas.perDevice = {4, 64u << 20, std::chrono::hours(24)};
    Start(options);
    const std::string session = OpenSession();
    const std::string document = "\"" + std::string(900 * 1024, 'a') + "\"";
    std::vector<int> statuses;
    for (int i = 0; i < 10; ++i)
        statuses.push_back(Ask(HttpPostForm("/amazon_rtn/tarvo_analytics.php?op=log", LogBody(session, document))));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429, 429, 429, 429, 429, 429}));
    std::size_t stored = 0;
    for (const auto& kept : backend->storage().Events(session)) stored += kept.size();
    EXPECT_LE(stored, 3u << 20);

    // The device opened one session and logged three times: its quota of four is gone.
    EXPECT_TRUE(OpenSession().empty());
    EXPECT_FALSE(OpenSession("device-2").empty());
}

TEST_F(ThreadedBackend, ThePerClientCapCountsTheForwardedClientOnlyBehindATrustedProxy) {
    for (const bool trusted : {false, true}) {
        auto options = Plain();
        options.limits.connectionsPerClient = 2;
        if (trusted) options.trustedProxies = {"127.0.0.1"};
        backend.reset();
        Start(options);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<RawClient>(backend->Port()));
            clients.back()->Send(HttpGet("/health", "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n"));
            EXPECT_EQ(RawClient::Status(clients.back()->ReadAnswer()), 200);
            // The server counts a connection idle once its answer's write has completed, which
            // may come after the client has read it: let that settle, so "oldest idle" is the first.
            std::this_thread::sleep_for(200ms);
        }
        // Three clients behind the proxy; one client of three connections without it.
        EXPECT_EQ(clients.front()->ClosedWithin(1s), !trusted) << (trusted ? "trusted" : "not trusted");
    }
}

// A PROXY protocol version 2 header for a TCP over IPv4 connection from `client`.
std::string ProxyHeader(const std::string& client) {
    std::string header("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    in_addr source{}, destination{};
    inet_pton(AF_INET, client.c_str(), &source);
    inet_pton(AF_INET, "127.0.0.1", &destination);
    header.append(reinterpret_cast<const char*>(&source), 4);
    header.append(reinterpret_cast<const char*>(&destination), 4);
    header.append("\x9c\x40\x01\xbb", 4);  // ports 40000 and 443
    return header;
}

TEST_F(ThreadedBackend, BehindABalancerPassingConnectionsThroughTheProxyHeaderNamesTheClient) {
    auto options = Plain();
    options.limits.connectionsPerClient = 2;
    options.trustedProxies = {"127.0.0.1"};
    options.proxyProtocol = true;
    Start(options);

    // The header names the client; an X-Forwarded-For of the client's own making is not believed.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(backend->Port()));
        clients.back()->Send(ProxyHeader("10.0.0.7") + HttpGet("/health", "X-Forwarded-For: 10.9.9.9\r\n"));
        EXPECT_EQ(RawClient::Status(clients.back()->ReadAnswer()), 200);
        std::this_thread::sleep_for(200ms);
    }
    for (const auto& request : backend->Received()) EXPECT_EQ(request.client, "10.0.0.7");
    // Its cap counts that client, not the balancer: the third connection closed its first.
    EXPECT_TRUE(clients.front()->ClosedWithin(1s));

    // A balancer's own check names no client (LOCAL) and is answered as the balancer's.
    RawClient check(backend->Port());
    check.Send(std::string("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16) + HttpGet("/ready"));
    EXPECT_EQ(RawClient::Status(check.ReadAnswer()), 200);
    EXPECT_EQ(backend->Received().back().client, "127.0.0.1");

    // From a trusted proxy, a connection without a valid header is closed unanswered.
    for (const std::string& start : {HttpGet("/health"), std::string("\r\n\r\n\0\r\nQUIT\n\x21\x11\xff\xff", 16)}) {
        RawClient bare(backend->Port());
        bare.Send(start);
        EXPECT_FALSE(bare.ReadAnswer(2s).has_value());
        EXPECT_TRUE(bare.ClosedWithin(2s));
    }
}

TEST_F(ThreadedBackend, AnEndpointThatThrowsIsAFiveHundredAndTheServiceGoesOn) {
    backend::ServerSettings settings;
    settings.ioThreads = 2;
    int calls = 0;
    backend::HttpServer server(settings, [&](const backend::Request&) -> backend::Answer {
        if (++calls == 1) throw std::runtime_error("database: disk I/O error");
        return {};
    });
    std::thread serving([&] { server.Run(false); });
    RawClient client(server.Port());
    client.Send(HttpGet("/anything"));
    const auto failed = client.ReadAnswer();
    EXPECT_EQ(RawClient::Status(failed), 500);
    EXPECT_NE(failed->find("disk I/O error"), std::string::npos);
    client.Send(HttpGet("/anything"));
    EXPECT_EQ(RawClient::Status(client.ReadAnswer()), 200) << "on the same connection";
    server.Stop();
    serving.join();
}

TEST_F(ThreadedBackend, ReadinessTouchesTheStorageWhileLivenessDoesNot) {
    Start(Plain());
    EXPECT_EQ(Ask(HttpGet("/ready")), 200);
    std::filesystem::rename(data.path() / "backend.sqlite3", data.path() / "moved.sqlite3");
    EXPECT_EQ(Ask(HttpGet("/ready")), 503);
    EXPECT_EQ(Ask(HttpGet("/health")), 200);
    backend->service().FlushJournal();
    for (const auto& entry : backend->storage().LastRequests(100))
        EXPECT_TRUE(entry.target != "/health" && entry.target != "/ready") << "health checks are not journaled";
}

TEST_F(ThreadedBackend, ManyClientsAtOnceAreAllAnsweredAndJournaled) {
    Start(Plain());
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            RawClient client(backend->Port());
            for (int i = 0; i < 25; ++i) {
                client.Send(HttpPostForm("/default/getPreConfigMetadata",
                                         "package_name=com.a&platform=Google_PlayStore&device_id=d"));
                if (RawClient::Status(client.ReadAnswer()) == 200) ++answered;
            }
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(answered, 200);
    backend->service().FlushJournal();
    EXPECT_EQ(backend->storage().LastRequests(1000).size(), 200u);
}

}  // namespace
