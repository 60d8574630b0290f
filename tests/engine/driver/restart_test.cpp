// Persistence across a real restart: the game executable runs twice on one data directory.
#include <gtest/gtest.h>

#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::testing::ChildRun;

// Runs the game headless on `dataDirectory` with `script`, capturing both output streams.
ChildRun PlayGame(const std::filesystem::path& dataDirectory, const std::filesystem::path& script) {
    return engine::testing::RunChild(HEXA_GAME_BINARY,
                                     {"--offline", "--data-dir", dataDirectory.string(), "--script", script.string()});
}

TEST(Restart, PreferencesWrittenInOneRunAreThereInTheNext) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    enginetest::WriteText(dir.path() / "first.txt",
                          "pref-int A 5\npref-float B 1.5\npref-string C two words\nframes 3\nquit\n");
    enginetest::WriteText(dir.path() / "second.txt", "prefs\npref-delete C\nno-such-step\nprefs\n");
    enginetest::WriteText(dir.path() / "third.txt", "prefs\n");

    const ChildRun first = PlayGame(data, dir.path() / "first.txt");
    ASSERT_EQ(first.status, 0) << first.err;

    const ChildRun second = PlayGame(data, dir.path() / "second.txt");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find(R"("A":{"int":5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("B":{"float":1.5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("C":{"string":"two words"})"), std::string::npos) << second.out;
    EXPECT_NE(second.err.find((dir.path() / "second.txt").string() + ":3: unknown step 'no-such-step'"),
              std::string::npos)
        << second.err;

    // A run that stopped on a failing step still took the quit path and saved what it did.
    const ChildRun third = PlayGame(data, dir.path() / "third.txt");
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find(R"("A":{"int":5})"), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find(R"("C":)"), std::string::npos) << third.out;
}

}  // namespace
