#include "backend/content.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/testing/temp_directory.hpp"
#include "tests/backend/raw_client.hpp"
#include "tests/backend/running_backend.hpp"

namespace {

namespace fs = std::filesystem;
using backend::Answer;
using backend::ContentStore;
using backend::Request;

std::string Header(const Answer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return "(none)";
}

class ContentTest : public ::testing::Test {
protected:
    ContentTest() {
        std::ofstream(directory.path() / "source.bin", std::ios::binary) << body;
        item = store.Add(directory.path() / "source.bin", "clip.mp4");
    }
    Answer Get(std::string range = {}, std::string ifRange = {}, std::string ifNoneMatch = {},
               std::string name = "clip.mp4", std::string method = "GET") const {
        Request request{std::move(method), "/content/" + name, {}, {}, {}};
        request.range = std::move(range);
        request.ifRange = std::move(ifRange);
        request.ifNoneMatch = std::move(ifNoneMatch);
        return store.Serve(request, name);
    }

    engine::testing::TempDirectory directory;
    ContentStore store{directory.path() / "content"};
    std::string body = std::string("0123456789abcdefghij");
    backend::ContentItem item;
};

TEST_F(ContentTest, RangesAndConditionsChooseTheAnswer) {
    struct Case {
        const char* name;
        std::string range, ifRange, ifNoneMatch;
        int status;
        std::uint64_t offset, length;
        const char* contentRange;
    };
    const Case cases[] = {
        {"whole", "", "", "", 200, 0, 20, "(none)"},
        {"open range", "bytes=5-", "", "", 206, 5, 15, "bytes 5-19/20"},
        {"closed range past the end", "bytes=2-99", "", "", 206, 2, 18, "bytes 2-19/20"},
        {"suffix", "bytes=-4", "", "", 206, 16, 4, "bytes 16-19/20"},
        {"If-Range holds", "bytes=10-", item.etag, "", 206, 10, 10, "bytes 10-19/20"},
        {"If-Range of another file", "bytes=10-", "\"other\"", "", 200, 0, 20, "(none)"},
        {"past the end", "bytes=20-", "", "", 416, 0, 0, "bytes */20"},
        {"several ranges", "bytes=0-1,5-6", "", "", 200, 0, 20, "(none)"},
        {"malformed", "bytes=x-", "", "", 200, 0, 20, "(none)"},
        {"other unit", "items=1-2", "", "", 200, 0, 20, "(none)"},
        {"unchanged copy", "", "", "W/" + item.etag, 304, 0, 0, "(none)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto answer = Get(test.range, test.ifRange, test.ifNoneMatch);
        EXPECT_EQ(answer.status, test.status);
        EXPECT_EQ(Header(answer, "Content-Range"), test.contentRange);
        EXPECT_EQ(Header(answer, "ETag"), item.etag);
        if (test.status == 200 || test.status == 206) {
            ASSERT_TRUE(answer.file);
            EXPECT_EQ(answer.file->offset, test.offset);
            EXPECT_EQ(answer.file->length, test.length);
        } else {
            EXPECT_FALSE(answer.file);
        }
    }
}

TEST_F(ContentTest, NamesThatAreNotContentAreNotFound) {
    std::ofstream(directory.path() / "secret.txt") << "not content";
    for (const std::string name : {"../secret.txt", ".adding-x", "", "nope.mp4", "a/b"})
        EXPECT_EQ(Get({}, {}, {}, name).status, 404) << name;
    EXPECT_EQ(Get({}, {}, {}, "clip.mp4", "POST").status, 405);
    EXPECT_THROW(store.Add(directory.path() / "source.bin", "../escape"), std::runtime_error);
    EXPECT_THROW(store.Add(directory.path() / "missing.bin", "fine.bin"), std::runtime_error);
}

TEST_F(ContentTest, AddingAgainReplacesTheFileAndItsValidator) {
    std::ofstream(directory.path() / "source.bin", std::ios::binary) << "a new version";
    const auto replaced = store.Add(directory.path() / "source.bin", "clip.mp4");
    EXPECT_NE(replaced.etag, item.etag);
    EXPECT_EQ(replaced.bytes, 13u);
    // A resume of the old file gets the whole new one.
    const auto answer = Get("bytes=10-", item.etag);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.file->length, 13u);
    const auto listed = store.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "clip.mp4");
}

// Through the transport: the bytes of a range come from disk, in pieces, with the right head.
TEST(ContentTransport, StreamsALargeRangeFromDisk) {
    engine::testing::TempDirectory directory;
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    std::ofstream(directory.path() / "big.bin", std::ios::binary) << body;
    ContentStore(backend::ContentDirectory(directory.path() / "data")).Add(directory.path() / "big.bin", "big.bin");
    engine::testing::TestCertificates certificates{directory.path()};
    backend_test::BackendOptions options;
    options.tls = false;
    options.contentDirectory = backend::ContentDirectory(directory.path() / "data");
    backend_test::RunningBackend running(directory.path() / "data", certificates.localhost, options);

    backend_test::RawClient client(running.Port());
    ASSERT_TRUE(client.Send("GET /content/big.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=1000-\r\n\r\n"));
    const auto answer = client.ReadAnswer(std::chrono::seconds(20));
    ASSERT_TRUE(answer);
    const auto headEnd = answer->find("\r\n\r\n");
    const std::string head = answer->substr(0, headEnd);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 206")) << head;
    EXPECT_NE(head.find("Content-Range: bytes 1000-" + std::to_string(body.size() - 1) + "/" +
                        std::to_string(body.size())),
              std::string::npos)
        << head;
    EXPECT_TRUE(answer->substr(headEnd + 4) == body.substr(1000));

}

}  // namespace
