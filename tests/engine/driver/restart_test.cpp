// Persistence across a real restart: the game executable runs twice on one data directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

extern char** environ;

namespace {

struct GameRun {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the game headless on `dataDirectory` with `script`, capturing both output streams.
GameRun PlayGame(const std::filesystem::path& dataDirectory, const std::filesystem::path& script) {
    const auto outFile = script.string() + ".out", errFile = script.string() + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{HEXA_GAME_BINARY, "--data-dir", dataDirectory.string(), "--script", script.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    GameRun run;
    if (posix_spawn(&child, HEXA_GAME_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outFile);
    run.err = Slurp(errFile);
    return run;
}

TEST(Restart, PreferencesWrittenInOneRunAreThereInTheNext) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    enginetest::WriteText(dir.path() / "first.txt",
                          "pref-int A 5\npref-float B 1.5\npref-string C two words\nframes 3\nquit\n");
    enginetest::WriteText(dir.path() / "second.txt", "prefs\npref-delete C\nno-such-step\nprefs\n");
    enginetest::WriteText(dir.path() / "third.txt", "prefs\n");

    const GameRun first = PlayGame(data, dir.path() / "first.txt");
    ASSERT_EQ(first.status, 0) << first.err;

    const GameRun second = PlayGame(data, dir.path() / "second.txt");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find(R"("A":{"int":5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("B":{"float":1.5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("C":{"string":"two words"})"), std::string::npos) << second.out;
    EXPECT_NE(second.err.find((dir.path() / "second.txt").string() + ":3: unknown step 'no-such-step'"),
              std::string::npos)
        << second.err;

    // A run that stopped on a failing step still took the quit path and saved what it did.
    const GameRun third = PlayGame(data, dir.path() / "third.txt");
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find(R"("A":{"int":5})"), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find(R"("C":)"), std::string::npos) << third.out;
}

}  // namespace
