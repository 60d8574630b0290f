#include "engine/assets/text_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

namespace fs = std::filesystem;

// What a hostile tester puts where a settings file should be: none of it may throw or block.
TEST(TextFile, OnlyReadableRegularFilesWithinTheCapAreRead) {
    engine::testing::TempDirectory dir;
    enginetest::WriteText(dir.path() / "good.json", "{\"a\": 1}");
    EXPECT_EQ(engine::ReadTextFile(dir.path() / "good.json"), "{\"a\": 1}");
    enginetest::WriteText(dir.path() / "empty.json", "");
    EXPECT_EQ(engine::ReadTextFile(dir.path() / "empty.json"), "");

    fs::create_directory(dir.path() / "folder.json");
    ASSERT_EQ(mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
    enginetest::WriteText(dir.path() / "huge.json", "");
    fs::resize_file(dir.path() / "huge.json", engine::kMaxTextFileBytes + 1);
    const struct {
        const char* name;
        const char* problem;
    } refused[] = {
        {"missing.json", "cannot be opened (No such file or directory)"},
        {"folder.json", "is not a regular file"},
        {"pipe.json", "is not a regular file"},
        {"huge.json", "is larger than 64 MiB"},
    };
    for (const auto& file : refused) {
        std::string problem;
        EXPECT_FALSE(engine::ReadTextFile(dir.path() / file.name, &problem)) << file.name;
        EXPECT_EQ(problem, file.problem) << file.name;
    }
}

}  // namespace
