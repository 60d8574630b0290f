#include "engine/net/download.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/net/net_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Download;
using engine::testing::LoopbackServer;
using engine::testing::ReceivedRequest;
using engine::testing::ScriptedAnswer;
using engine::testing::TempDirectory;
using engine::testing::TestApp;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

ScriptedAnswer Raw(std::string bytes) {
    ScriptedAnswer answer;
    answer.raw = std::move(bytes);
    return answer;
}

void Write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

std::string Body(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

// A server of one file with a validator, honouring Range when If-Range holds, as a web server
// does. `etag` may change between requests.
struct FileServer {
    std::string body;
    std::string etag = "\"v1\"";
    ScriptedAnswer operator()(const ReceivedRequest& request) const {
        const auto range = request.Header("Range");
        const auto condition = request.Header("If-Range");
        if (range && range->starts_with("bytes=") && (!condition || *condition == etag)) {
            const std::size_t first = std::stoul(range->substr(6));
            if (first >= body.size())
                return {416, {{"Content-Range", "bytes */" + std::to_string(body.size())}, {"ETag", etag}}, ""};
            return {206,
                    {{"ETag", etag},
                     {"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1) + "/" +
                                           std::to_string(body.size())}},
                    body.substr(first)};
        }
        return {200, {{"ETag", etag}}, body};
    }
};

class DownloadTest : public ::testing::Test {
protected:
    bool Finish(const Download& download) {
        return nettest::StepUntil(app, [&] { return download.isDone(); });
    }
    fs::path Target() const { return app.dataDirectory() / "clip.mp4"; }
    fs::path Part() const { return app.dataDirectory() / "clip.mp4.part"; }

    TestApp app;
    LoopbackServer server;
};

TEST_F(DownloadTest, AWholeAnswerBecomesTheFileWithItsProgress) {
    const FileServer file{Body(300000)};
    server.Answer(file);
    const auto download = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(Read(Target()), file.body);
    EXPECT_FALSE(fs::exists(Part()));
    EXPECT_EQ(download.progress().bytes, 300000u);
    EXPECT_EQ(download.progress().total, 300000u);
}

TEST_F(DownloadTest, ACutTransferLeavesOnlyThePartAndTheNextDownloadResumesIt) {
    FileServer file{Body(200000)};
    server.Answer([&](const ReceivedRequest& request) {
        auto answer = file(request);
        answer.resetMidBody = true;
        return answer;
    });
    const auto cut = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(cut));
    ASSERT_TRUE(cut.error());
    EXPECT_FALSE(fs::exists(Target()));
    const auto kept = fs::file_size(Part());
    ASSERT_GT(kept, 0u);
    EXPECT_EQ(Read(Part()), file.body.substr(0, kept));

    server.Answer(file);
    const auto resumed = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(resumed));
    EXPECT_EQ(resumed.error(), std::nullopt);
    EXPECT_EQ(Read(Target()), file.body);
    EXPECT_FALSE(fs::exists(Part()));
    EXPECT_EQ(resumed.progress().bytes, 200000u);
    const auto asked = server.Requests().back();
    EXPECT_EQ(asked.Header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(asked.Header("If-Range"), "\"v1\"");
}

// A server that answers a ranged request whole (its file changed, or it ignores ranges) gives
// the whole new file, never the old start spliced to it.
TEST_F(DownloadTest, AWholeAnswerToARangedRequestStartsAgainFromZero) {
    FileServer old{Body(100000)};
    server.Answer([&](const ReceivedRequest& request) {
        auto answer = old(request);
        answer.resetMidBody = true;
        return answer;
    });
    ASSERT_TRUE(Finish(Download::Start(server.Url("/clip.mp4"), Target())));
    ASSERT_TRUE(fs::exists(Part()));

    FileServer changed{std::string(150000, 'Z'), "\"v2\""};
    server.Answer(changed);
    const auto again = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(again));
    EXPECT_EQ(again.error(), std::nullopt);
    EXPECT_EQ(Read(Target()), changed.body);
    EXPECT_EQ(server.Requests().back().Header("If-Range"), "\"v1\"");
}

TEST_F(DownloadTest, APartFromAnotherAddressIsNotResumed) {
    Write(Part(), "stale bytes of something else");
    const FileServer file{Body(5000)};
    server.Answer(file);
    const auto download = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(Read(Target()), file.body);
    EXPECT_EQ(server.Requests().back().Header("Range"), std::nullopt);
}

TEST_F(DownloadTest, APartThatIsAlreadyWholeCompletesOnTheServersRangeRefusal) {
    FileServer file{Body(64000)};
    server.Answer([&](const ReceivedRequest& request) {
        auto answer = file(request);
        answer.resetMidBody = true;
        return answer;
    });
    ASSERT_TRUE(Finish(Download::Start(server.Url("/clip.mp4"), Target())));
    // The rest arrived by other means: the part is the whole file, unchanged on the server.
    std::ofstream(Part(), std::ios::binary | std::ios::app) << file.body.substr(fs::file_size(Part()));
    server.Answer(file);
    const auto download = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(Read(Target()), file.body);
}

TEST_F(DownloadTest, FailuresLeaveNoFileAtThePath) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        fs::path target;
        const char* error;
    };
    const Case cases[] = {
        {"404 with a body", {404, {}, "<html>not here</html>"}, "clip.mp4", "HTTP error 404"},
        {"500", {500, {}, "broken"}, "clip.mp4", "HTTP error 500"},
        {"missing directory", {200, {}, "content"}, "no/such/dir/clip.mp4", "No such file or directory"},
        {"short body", Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a few"), "clip.mp4", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server.Answer(test.answer);
        const fs::path target = app.dataDirectory() / test.target;
        const auto download = Download::Start(server.Url("/clip.mp4"), target);
        ASSERT_TRUE(Finish(download));
        ASSERT_TRUE(download.error());
        EXPECT_NE(download.error()->find(test.error), std::string::npos) << *download.error();
        EXPECT_FALSE(fs::exists(target));
        // What arrived of a cut answer stays for a resume; nothing of a refusal is kept.
        if (std::string_view(test.name) != "short body") {
            EXPECT_FALSE(fs::exists(target.string() + ".part"));
        }
        EXPECT_FALSE(fs::exists(app.dataDirectory() / "no"));
    }
}

TEST_F(DownloadTest, OneDownloadPerDestinationAtATime) {
    ScriptedAnswer slow{200, {}, "late"};
    slow.delayBeforeFirstByte = std::chrono::milliseconds(300);
    server.Answer(slow);
    const auto first = Download::Start(server.Url("/clip.mp4"), Target());
    const auto second = Download::Start(server.Url("/clip.mp4"), app.dataDirectory() / "." / "clip.mp4");
    ASSERT_TRUE(second.isDone());
    EXPECT_NE(second.error().value_or("").find("Another download to"), std::string::npos);
    ASSERT_TRUE(Finish(first));
    EXPECT_EQ(first.error(), std::nullopt);
    EXPECT_EQ(Read(Target()), "late");
    // Once it has ended, the destination is free again.
    const auto third = Download::Start(server.Url("/clip.mp4"), Target());
    ASSERT_TRUE(Finish(third));
    EXPECT_EQ(third.error(), std::nullopt);
}

}  // namespace
