#include "engine/net/web_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/json_client.hpp"
#include "tests/engine/net/net_test_support.hpp"

namespace {

using engine::WebRequest;
using engine::WebRequestOptions;
using engine::testing::CertificateFiles;
using engine::testing::LoopbackServer;
using engine::testing::ScriptedAnswer;
using engine::testing::TempDirectory;
using engine::testing::TestApp;
using engine::testing::TestCertificates;
using nettest::Finish;

// Starts from a default answer and lets the caller change only the fields that matter, so table
// rows can be written in place.
ScriptedAnswer Scripted(std::function<void(ScriptedAnswer&)> edit) {
    ScriptedAnswer answer;
    edit(answer);
    return answer;
}

// Members are built in the order declared: the certificates need the directory's path, and the
// application comes last and is destroyed first.
class WebRequestTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the authority exists and the application is
    // already there when it is set.
    WebRequestTest() { engine::WebRequests::SetExtraCertificateAuthorities(certificates.authority); }
    TempDirectory directory;
    TestCertificates certificates{directory.path()};
    TestApp app;
};

TEST_F(WebRequestTest, GetHeadAndPostReachTheServerAndCarryStatusAndBody) {
    LoopbackServer server(certificates.localhost);
    server.Answer(ScriptedAnswer{200, {{"X-Kind", "scripted"}}, "hello"});
    const auto get = WebRequest::Get(server.Url("/page?q=1"));
    const auto head = WebRequest::Head(server.Url("/ping"));
    engine::WebForm form;
    // The ë is the two bytes C3 AB in UTF-8, a space becomes "+", and the "&" must be escaped or
    // it would end the field.
    form.AddField("name", "Zoë & co");
    form.AddField("level", 7);
    form.AddField("name", "second");
    const auto post = WebRequest::Post(server.Url("/form"), form);
    ASSERT_TRUE(Finish(app, get) && Finish(app, head) && Finish(app, post));

    EXPECT_EQ(get.error(), std::nullopt);
    EXPECT_EQ(get.responseCode(), 200);
    EXPECT_EQ(get.text(), "hello");
    EXPECT_EQ(head.error(), std::nullopt);
    EXPECT_EQ(head.text(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The three requests are under way together and may arrive in any order, so each is recognised
    // by its target, not its position.
    for (const auto& request : requests) {
        if (request.target == "/page?q=1") {
            EXPECT_EQ(request.method, "GET");
        } else if (request.target == "/ping") {
            EXPECT_EQ(request.method, "HEAD");
        } else {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
            // Every field, repeated names included, in the order added; UTF-8 percent-encoded.
            EXPECT_EQ(request.body, "name=Zo%C3%AB+%26+co&level=7&name=second");
        }
    }
}

TEST_F(WebRequestTest, StatusFromFourHundredIsAnErrorThatKeepsStatusAndBody) {
    LoopbackServer server(certificates.localhost);
    server.Answer(ScriptedAnswer{404, {}, "no such page"});
    const auto request = WebRequest::Get(server.Url("/missing"));
    ASSERT_TRUE(Finish(app, request));
    EXPECT_EQ(request.error(), "HTTP error 404");
    EXPECT_EQ(request.responseCode(), 404);
    EXPECT_EQ(request.text(), "no such page");
}

// Covers refusals by scheme, by host and by the offline switch; the server's empty list at the end
// shows that nothing was sent to it.
TEST_F(WebRequestTest, RequestsThatNeverReachTheNetworkFailOnTheNextFrame) {
    LoopbackServer server(certificates.localhost);
    const auto ftp = WebRequest::Get("ftp://localhost/file");
    const auto file = WebRequest::Get("file:///etc/passwd");
    const auto outside = WebRequest::Head("https://www.example.org/");
    // Switched on after the other three calls, so only the last request is expected to report
    // being offline.
    engine::WebRequests::SetOffline(true);
    const auto offline = WebRequest::Get(server.Url());
    // Never inside the call: outcomes reach waiters in the network phase.
    EXPECT_FALSE(ftp.isDone());
    app.Frames(1);
    ASSERT_TRUE(ftp.isDone() && file.isDone() && offline.isDone());
    EXPECT_EQ(ftp.error(), "Only http and https addresses can be requested: ftp://localhost/file");
    EXPECT_NE(file.error()->find("Only http and https"), std::string::npos);
    EXPECT_EQ(offline.error(), "Cannot connect to destination host: the network is offline");
    EXPECT_EQ(outside.error(), "Only this machine's addresses can be requested in this run: https://www.example.org/");
    EXPECT_TRUE(server.Requests().empty());
}

// Both requests start at an https server, and only the redirect's target differs: one leads to
// another https server, the other to a server without a certificate.
TEST_F(WebRequestTest, RedirectsOnlyLeadToHttps) {
    LoopbackServer plain;
    LoopbackServer secure(certificates.localhost);
    LoopbackServer target(certificates.localhost);
    target.Answer(ScriptedAnswer{200, {}, "arrived"});
    secure.Answer([&](const engine::testing::ReceivedRequest& request) {
        const std::string to = request.target == "/to-https" ? target.Url("/") : plain.Url("/");
        return ScriptedAnswer{302, {{"Location", to}}, ""};
    });
    const auto toHttps = WebRequest::Get(secure.Url("/to-https"));
    const auto toHttp = WebRequest::Get(secure.Url("/to-http"));
    ASSERT_TRUE(Finish(app, toHttps) && Finish(app, toHttp));
    EXPECT_EQ(toHttps.text(), "arrived");
    EXPECT_EQ(toHttp.error(), "A redirect to an address that is not https was refused");
    // The refusal has to come before the redirect is followed; an error after contacting the plain
    // server would not be enough.
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(WebRequestTest, TimeOutRunsOnTheApplicationsRealTimeClock) {
    LoopbackServer server(certificates.localhost);
    server.Answer(Scripted([](auto& a) { a.hang = true; }));
    WebRequestOptions options;
    options.timeoutSeconds = 5;
    const double sent = engine::Time::realtimeAsDouble();
    const auto request = WebRequest::Head(server.Url(), options);
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return !server.Requests().empty(); }));
    app.Seconds(sent + 4.9 - engine::Time::realtimeAsDouble());
    EXPECT_FALSE(request.isDone());
    app.Seconds(0.2);
    EXPECT_EQ(request.error(), "Request timeout: no complete answer within 5 s");
    EXPECT_EQ(engine::WebRequests::InFlight(), 0u);
}

// Two bytes at a time never trip the stall limit; only the whole request's deadline ends it.
TEST_F(WebRequestTest, ADrippingServerMeetsTheDefaultDeadlineUnlessTheRequestTakesNone) {
    LoopbackServer server(certificates.localhost);
    server.Answer(Scripted([](auto& a) {
        // Hours of dripping: however slowly the frames run, the download cannot finish.
        a.body = std::string(1 << 20, 'x');
        a.dripEvery = std::chrono::milliseconds(10);
    }));
    engine::WebRequests::SetPaceSimulatedTime(true);
    engine::WebRequests::SetDefaultTimeout(1);
    WebRequestOptions stallOnly;
    stallOnly.stallSeconds = 5;
    const auto bounded = WebRequest::Get(server.Url(), stallOnly);
    stallOnly.timeoutSeconds = WebRequestOptions::kNoTimeout;
    const auto download = WebRequest::Get(server.Url(), stallOnly);
    app.Seconds(2);
    EXPECT_EQ(bounded.error(), "Request timeout: no complete answer within 1 s");
    EXPECT_FALSE(download.isDone()) << download.error().value_or("");
    EXPECT_EQ(engine::WebRequests::InFlight(), 1u);
}

// A script's simulated seconds against a real server: the network gets them in real time too.
TEST_F(WebRequestTest, PacedSimulatedTimeGivesATimeOutItsRealSeconds) {
    LoopbackServer server(certificates.localhost);
    server.Answer(Scripted([](auto& a) { a.hang = true; }));
    engine::WebRequests::SetPaceSimulatedTime(true);
    WebRequestOptions options;
    options.timeoutSeconds = 0.5;
    const auto started = std::chrono::steady_clock::now();
    const auto request = WebRequest::Head(server.Url(), options);
    app.Seconds(0.6);
    EXPECT_EQ(request.error(), "Request timeout: no complete answer within 0.5 s");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
}

// Refused for its version, whichever check of the old handshake the library trips first.
TEST_F(WebRequestTest, AServerThatSpeaksOnlyAnOldTlsVersionIsReportedAsSuch) {
    LoopbackServer server(certificates.localhost);
    server.ServeOnlyTls10();
    const auto request = WebRequest::Get(server.Url());
    ASSERT_TRUE(Finish(app, request));
    EXPECT_EQ(request.error(), "The server speaks only TLS 1.0, an old TLS version; TLS 1.2 or newer is required");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WebRequestTest, JsonClientFailsOnErrorStatusWithoutReadingTheBody) {
    LoopbackServer server(certificates.localhost);
    server.Answer([](const engine::testing::ReceivedRequest& request) {
        // The body is valid JSON on purpose: the caller must still get the status error, not the
        // value 1.
        if (request.target == "/denied") return ScriptedAnswer{401, {}, R"({"value": 1})"};
        if (request.target == "/broken") return ScriptedAnswer{200, {}, "{not json"};
        return ScriptedAnswer{200, {}, R"({"value": 2})"};
    });
    const auto good = engine::GetJson(server.Url("/good"));
    const auto denied = engine::GetJson(server.Url("/denied"));
    const auto broken = engine::GetJson(server.Url("/broken"));
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return good.IsDone() && denied.IsDone() && broken.IsDone(); }));
    EXPECT_EQ(good.Value()["value"], 2);
    EXPECT_EQ(denied.Error(), "HTTP error 401");
    EXPECT_EQ(broken.Error(), "The response is not JSON");
    // Whichever request arrived first is looked at; the header is expected even though the request
    // carries no body.
    EXPECT_EQ(server.Requests().front().Header("Content-Type"), "application/json");
}

// Every way a transfer can go wrong, and the good certificate beside the bad ones.
TEST_F(WebRequestTest, CertificateAndTransferFaults) {
    // One row of the fault table. The certificate pointer refers to the fixture's member, which
    // outlives the table.
    struct Case {
        const char* name;
        const CertificateFiles* certificate;
        ScriptedAnswer answer;
        std::function<void(WebRequestOptions&)> tune;
        std::string expectedError;  // empty: succeeds
        bool destroyHost = false;   // the request's host goes mid-request: it never completes
    };
    // Five times the cap of 1000 bytes used below, and also the body that the reset cuts short.
    const std::string big(5000, 'x');
    const Case cases[] = {
        {"trusted certificate", &certificates.localhost, {200, {}, "ok"}, {}, ""},
        {"wrong host name", &certificates.otherHost, {}, {}, "no alternative certificate subject name matches"},
        {"expired", &certificates.expired, {}, {}, "certificate has expired"},
        {"self-signed", &certificates.selfSigned, {}, {}, "self-signed certificate"},
        {"unknown authority", &certificates.unknownAuthority, {}, {}, "unable to get local issuer certificate"},
        {"hang past the stall limit", &certificates.localhost, Scripted([](auto& a) { a.hang = true; }),
         [](WebRequestOptions& o) { o.stallSeconds = 1; }, "Operation too slow"},
        {"reset mid-body",
         &certificates.localhost,
         Scripted([&](auto& a) { a.body = big, a.resetMidBody = true; }),
         {},
         "Connection reset by peer"},
        {"body over the cap", &certificates.localhost, Scripted([&](auto& a) { a.body = big; }),
         [](WebRequestOptions& o) { o.maxBodyBytes = 1000; }, "larger than the limit of 1000 bytes"},
        {"host destroyed mid-request",
         &certificates.localhost,
         Scripted([](auto& a) { a.delayBeforeFirstByte = std::chrono::milliseconds(300); }),
         {},
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each row, since the certificate is fixed when it is made and the
        // request list must start empty.
        LoopbackServer server(*c.certificate);
        server.Answer(c.answer);
        WebRequestOptions options;
        // Most rows leave this empty, and calling an empty std::function throws.
        if (c.tune) c.tune(options);
        auto* host = engine::GameObject::Create("Host");
        // Ties the request to the object, so that destroying the object drops the request's
        // outcome.
        options.owner = host;
        bool calledBack = false;
        const auto request = WebRequest::Get(server.Url(), options);
        // Holds a reference to a local of this pass, so the request must have finished or been
        // dropped before the pass ends.
        request.result().Then([&](const auto&) { calledBack = true; });
        if (c.destroyHost) {
            // The object may go only after the server has the request, or nothing would be in
            // progress. The answer is held back for 300 milliseconds to leave time for that.
            nettest::StepUntil(app, [&] { return !server.Requests().empty(); });
            engine::GameObject::Destroy(host);
            app.Frames(2);
            // Lets the network finish first and then steps two more frames, so a callback that was
            // wrongly kept would have its chance to run before the check.
            EXPECT_TRUE(engine::WebRequests::WaitForIdle(std::chrono::seconds(5)));
            app.Frames(2);
            EXPECT_FALSE(calledBack);
            EXPECT_EQ(engine::WebRequests::InFlight(), 0u);
            continue;
        }
        ASSERT_TRUE(Finish(app, request));
        EXPECT_TRUE(calledBack);
        if (c.expectedError.empty()) {
            EXPECT_EQ(request.error(), std::nullopt);
            EXPECT_EQ(request.text(), "ok");
        } else {
            // Stops the test if there is no error, because the next line dereferences it.
            ASSERT_TRUE(request.error());
            EXPECT_NE(request.error()->find(c.expectedError), std::string::npos) << *request.error();
        }
        engine::GameObject::Destroy(host);
    }
}

// Requests that end one by one leave their connections to the requests sent after them: the
// second burst connects no more than the first did.
TEST_F(WebRequestTest, ConnectionsOutliveTheBurstThatMadeThem) {
    constexpr int kBurst = 6;
    LoopbackServer server(certificates.localhost);
    std::atomic<int> answered = 0;
    server.Answer([&](const engine::testing::ReceivedRequest&) {
        return Scripted([&](auto& a) {
            a.body = "ok";
            a.delayBeforeFirstByte = std::chrono::milliseconds(30 * (answered++ % kBurst));
        });
    });
    for (int burst = 0; burst < 2; ++burst) {
        std::vector<WebRequest> requests;
        for (int i = 0; i < kBurst; ++i) requests.push_back(WebRequest::Get(server.Url()));
        for (const auto& request : requests) {
            ASSERT_TRUE(Finish(app, request));
            EXPECT_EQ(request.error(), std::nullopt);
        }
    }
    EXPECT_EQ(server.ConnectionsAccepted(), static_cast<std::size_t>(kBurst));
}

// The server closes the connection after its answer, while the client keeps it for the next
// request: the requests after it connect anew and succeed.
TEST_F(WebRequestTest, AConnectionTheServerDropsWhileIdleIsNotUsedAgain) {
    LoopbackServer server(certificates.localhost);
    server.Answer(Scripted([](auto& a) { a.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"; }));
    const auto first = WebRequest::Get(server.Url());
    ASSERT_TRUE(Finish(app, first));
    EXPECT_EQ(first.text(), "first");
    server.Answer(ScriptedAnswer{200, {}, "again"});
    for (int i = 0; i < 2; ++i) {
        app.Frames(2);
        const auto next = WebRequest::Get(server.Url());
        ASSERT_TRUE(Finish(app, next));
        EXPECT_EQ(next.error(), std::nullopt);
        EXPECT_EQ(next.text(), "again");
    }
}

TEST_F(WebRequestTest, WaitForFinishedReturnsOnceAnOutcomeAwaitsTheNetworkPhase) {
    EXPECT_TRUE(engine::WebRequests::WaitForFinished(std::chrono::seconds(5)));  // nothing running
    LoopbackServer server(certificates.localhost);
    server.Answer(Scripted([](auto& a) { a.hang = true; }));
    const auto held = WebRequest::Get(server.Url("/held"));
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return !server.Requests().empty(); }));
    EXPECT_FALSE(engine::WebRequests::WaitForFinished(std::chrono::milliseconds(50)));

    server.Answer(ScriptedAnswer{200, {}, "ok"});
    const auto answered = WebRequest::Get(server.Url("/answered"));
    EXPECT_TRUE(engine::WebRequests::WaitForFinished(std::chrono::seconds(10)));
    EXPECT_FALSE(answered.isDone());
    app.Frames(1);
    EXPECT_EQ(answered.text(), "ok");
    EXPECT_FALSE(held.isDone());
}

// Covers an empty form, reserved characters in a value, characters that stay as they are, and a
// repeated name. An empty value keeps its "=", so the last field ends as "a+b=".
TEST(WebFormTest, EncodesFieldsInOrder) {
    engine::WebForm form;
    EXPECT_EQ(form.Encode(), "");
    form.AddField("a b", "x=y&z");
    form.AddField("safe-_.~", "~ok");
    form.AddField("a b", "");
    EXPECT_EQ(form.Encode(), "a+b=x%3Dy%26z&safe-_.~=~ok&a+b=");
}

}  // namespace
