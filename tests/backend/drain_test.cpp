// The service's end: a drain on SIGTERM or SIGINT answers every request it has taken, and
// refusals are summed rather than logged one by one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include "backend/http_server.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/backend/raw_client.hpp"
#include "tests/backend/service_process.hpp"

namespace {

using backend_test::HttpGet;
using backend_test::HttpPostForm;
using backend_test::RawClient;
using namespace std::chrono_literals;

constexpr const char* kAppForm = "package_name=com.a&platform=Google_PlayStore&device_id=d";

TEST(ThreadedBackendDrain, ADrainAnswersEveryRequestItTookAndExitsZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        engine::testing::TempDirectory directory;
        backend_test::ServiceProcess service(directory.path() / "data", {"--threads", "2", "--drain-seconds", "5"});
        ASSERT_NE(service.port(), 0) << service.Log();

        // A request still being sent when the signal comes.
        RawClient slow(service.port());
        const std::string slowRequest = HttpPostForm("/default/getPreConfigMetadata", kAppForm);
        slow.Send(slowRequest.substr(0, slowRequest.size() - 5));

        std::atomic<int> answered{0}, lost{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 6; ++c)
            clients.emplace_back([&] {
                while (true) {
                    RawClient client(service.port());
                    if (!client.connected()) return;  // no longer accepting: nothing was taken
                    for (bool open = true, reused = false; open; reused = true) {
                        if (!client.Send(HttpPostForm("/default/getPreConfigMetadata", kAppForm))) break;
                        const auto answer = client.ReadAnswer(10s);
                        // A kept-alive connection closed while idle did not take the request sent
                        // across the close (HTTP lets a client send it again): not lost.
                        if (!answer && reused && client.ReceivedNothing()) break;
                        if (RawClient::Status(answer) != 200) {
                            ++lost;
                            break;
                        }
                        ++answered;
                        open = answer->find("Connection: close") == std::string::npos;
                    }
                }
            });
        std::this_thread::sleep_for(300ms);
        service.Signal(signal);
        std::this_thread::sleep_for(200ms);
        slow.Send(slowRequest.substr(slowRequest.size() - 5));
        EXPECT_EQ(RawClient::Status(slow.ReadAnswer(5s)), 200) << "the request in flight at the signal";
        for (auto& client : clients) client.join();
        EXPECT_EQ(service.Wait(10s), std::optional<int>(0)) << service.Log();
        EXPECT_GT(answered, 0);
        EXPECT_EQ(lost, 0);
        EXPECT_NE(service.Log().find("draining"), std::string::npos);
    }
}

TEST(ThreadedBackendDrain, RefusalsAreSummedIntoOneLinePerInterval) {
    engine::testing::TempDirectory directory;
    const auto logFile = directory.path() / "stderr.log";
    backend::ServerSettings settings;
    settings.ioThreads = 2;
    settings.workers = 2;
    settings.limits.connections = 2;
    settings.limits.connectionsPerClient = 2;
    settings.limits.refusalLogInterval = 300ms;
    std::latch release(1);
    backend::HttpServer server(settings, [&](const backend::Request&) {
        release.wait();
        return backend::Answer{};
    });

    // Standard error, where the service logs, goes to a file for the while.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    std::thread serving([&] { server.Run(false); });
    {
        RawClient busy1(server.Port()), busy2(server.Port());
        busy1.Send(HttpGet("/wait"));
        busy2.Send(HttpGet("/wait"));
        std::this_thread::sleep_for(100ms);
        std::vector<std::unique_ptr<RawClient>> refused;
        for (int i = 0; i < 50; ++i) refused.push_back(std::make_unique<RawClient>(server.Port()));
        for (const auto& client : refused) EXPECT_TRUE(client->ClosedWithin(2s));
        std::this_thread::sleep_for(500ms);
        release.count_down();
        EXPECT_EQ(RawClient::Status(busy1.ReadAnswer()), 200) << "the busy ones were never closed for room";
    }
    server.Stop();
    serving.join();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);

    std::ifstream in(logFile);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    std::size_t lines = 0;
    for (auto at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("refused 50,"), std::string::npos) << log;
}

}  // namespace
