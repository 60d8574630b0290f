// Persistence across a real restart: the game executable runs twice on one data directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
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

TEST(Restart, BytesThatAreNotUtf8RoundTripThroughTheStoreAndPrintAsValidJson) {
    engine::testing::TempDirectory dir;
    enginetest::WriteText(dir.path() / "write.txt", "pref-string S \xff\nprefs\n");
    enginetest::WriteText(dir.path() / "read.txt", "prefs\n");
    const GameRun first = PlayGame(dir.path() / "data", dir.path() / "write.txt");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(nlohmann::json::accept(first.out)) << first.out;
    const GameRun second = PlayGame(dir.path() / "data", dir.path() / "read.txt");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("\"S\":{\"string\":\"\xEF\xBF\xBD\"}"), std::string::npos) << second.out;
}

int ErrorLines(const std::string& err) {
    int lines = 0;
    for (std::size_t at = err.find("Error: "); at != std::string::npos; at = err.find("Error: ", at + 1)) ++lines;
    return lines;
}

TEST(Restart, AnEmptyStoreFileIsSetAsideWithOneErrorAndTheGameStartsFreshAndSaves) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    enginetest::WriteText(data / "preferences.sqlite3", "");
    enginetest::WriteText(dir.path() / "write.txt", "pref-int A 5\nquit\n");
    enginetest::WriteText(dir.path() / "read.txt", "prefs\n");
    const GameRun first = PlayGame(data, dir.path() / "write.txt");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ErrorLines(first.err), 1) << first.err;
    EXPECT_NE(first.err.find("preferences.damaged-"), std::string::npos) << first.err;
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        aside += entry.path().filename().string().rfind("preferences.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    const GameRun second = PlayGame(data, dir.path() / "read.txt");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(ErrorLines(second.err), 0) << second.err;
    EXPECT_NE(second.out.find(R"("A":{"int":5})"), std::string::npos) << second.out;
}

TEST(Restart, ProgressThatCouldNotBeSavedEndsTheGameWithAnErrorNamingTheDataDirectory) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data / "preferences.sqlite3");  // the store cannot open
    enginetest::WriteText(dir.path() / "write.txt", "pref-int A 5\nquit\n");
    const GameRun run = PlayGame(data, dir.path() / "write.txt");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("Progress could not be saved in the data directory " + data.string()), std::string::npos)
        << run.err;
}

TEST(Restart, BadOptionsFailWithAShortMessage) {
    engine::testing::TempDirectory dir;
    enginetest::WriteText(dir.path() / "afile", "x");
    enginetest::WriteText(dir.path() / "play.txt", "frames 1\n");
    const GameRun fileAsData = PlayGame(dir.path() / "afile", dir.path() / "play.txt");
    EXPECT_EQ(fileAsData.status, 1);
    EXPECT_NE(fileAsData.err.find("--data-dir"), std::string::npos) << fileAsData.err;
    const GameRun underAFile = PlayGame(dir.path() / "afile" / "data", dir.path() / "play.txt");
    EXPECT_EQ(underAFile.status, 1);
    EXPECT_NE(underAFile.err.find("--data-dir"), std::string::npos) << underAFile.err;
    enginetest::WriteText(dir.path() / "binary.txt", std::string("frames 1\n\x7f"
                                                                 "ELF\0\0\x01",
                                                                 16));
    const GameRun binary = PlayGame(dir.path() / "data", dir.path() / "binary.txt");
    EXPECT_EQ(binary.status, 1);
    EXPECT_NE(binary.err.find("binary.txt:2: not a text script"), std::string::npos) << binary.err;
}

}  // namespace
