// Persistence across a real restart: the game executable runs twice on one data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::testing::ChildRun;

// Runs the game headless on `dataDirectory` with `script`, capturing both output streams.
ChildRun PlayGame(const std::filesystem::path& dataDirectory, const std::filesystem::path& script) {
    // The result already holds the exit status and both streams, so one run is over before a test
    // starts the next on the same directory.
    return engine::testing::RunChild(HEXA_GAME_BINARY,
                                     {"--offline", "--data-dir", dataDirectory.string(), "--script", script.string()});
}

// Three runs share one data directory: the first writes, the second reads, deletes and then fails,
// and the third shows what the failed run left behind.
TEST(Restart, PreferencesWrittenInOneRunAreThereInTheNext) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    enginetest::WriteText(dir.path() / "first.txt",
                          "pref-int A 5\npref-float B 1.5\npref-string C two words\nframes 3\nquit\n");
    // The delete comes before the unknown step, so it can reach the third run only if a failing
    // script still saves.
    enginetest::WriteText(dir.path() / "second.txt", "prefs\npref-delete C\nno-such-step\nprefs\n");
    enginetest::WriteText(dir.path() / "third.txt", "prefs\n");

    const ChildRun first = PlayGame(data, dir.path() / "first.txt");
    // An assertion rather than an expectation, since the later runs have nothing to read if this
    // one failed.
    ASSERT_EQ(first.status, 0) << first.err;

    const ChildRun second = PlayGame(data, dir.path() / "second.txt");
    // A failing step gives status 1; the tests below expect 2 for bad options and for progress
    // that could not be saved.
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find(R"("A":{"int":5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("B":{"float":1.5})"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(R"("C":{"string":"two words"})"), std::string::npos) << second.out;
    // Script lines count from 1: the unknown step follows prefs and pref-delete, hence 3.
    EXPECT_NE(second.err.find((dir.path() / "second.txt").string() + ":3: unknown step 'no-such-step'"),
              std::string::npos)
        << second.err;

    // A run that stopped on a failing step still took the quit path and saved what it did.
    const ChildRun third = PlayGame(data, dir.path() / "third.txt");
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find(R"("A":{"int":5})"), std::string::npos) << third.out;
    // C was deleted in the run that failed, so its absence shows that the deletion was stored too.
    EXPECT_EQ(third.out.find(R"("C":)"), std::string::npos) << third.out;
}

// The first run prints the value it has just set and the second prints it as loaded from disk, so
// both paths meet the invalid byte.
TEST(Restart, BytesThatAreNotUtf8RoundTripThroughTheStoreAndPrintAsValidJson) {
    engine::testing::TempDirectory dir;
    // The byte 0xFF cannot occur anywhere in valid UTF-8.
    enginetest::WriteText(dir.path() / "write.txt", "pref-string S \xff\nprefs\n");
    enginetest::WriteText(dir.path() / "read.txt", "prefs\n");
    const ChildRun first = PlayGame(dir.path() / "data", dir.path() / "write.txt");
    EXPECT_EQ(first.status, 0) << first.err;
    // The whole output must parse as one JSON document, so any other text on the output stream
    // would fail this too.
    EXPECT_TRUE(nlohmann::json::accept(first.out)) << first.out;
    const ChildRun second = PlayGame(dir.path() / "data", dir.path() / "read.txt");
    EXPECT_EQ(second.status, 0) << second.err;
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, which stands where the
    // invalid byte was.
    EXPECT_NE(second.out.find("\"S\":{\"string\":\"\xEF\xBF\xBD\"}"), std::string::npos) << second.out;
}

// Error lines about the preference store (start-up logs others off Android and offline).
int StoreErrorLines(const std::string& err) {
    int lines = 0;
    std::size_t start = 0;
    while (start < err.size()) {
        // The last line may lack a newline; find then gives npos, and the minimum brings it back
        // to the end of the text.
        const auto end = std::min(err.find('\n', start), err.size());
        const std::string_view line(err.data() + start, end - start);
        lines += line.starts_with("Error: ") && line.find("preferences") != std::string_view::npos;
        // Steps over the newline. For "a\nb" the starts are 0 and 2, then 4, which is past the
        // size of 3 and ends the loop.
        start = end + 1;
    }
    return lines;
}

// The first run meets the bad file, reports it once and saves into a new store; the second must
// find that store sound and the value in it.
TEST(Restart, AnEmptyStoreFileIsSetAsideWithOneErrorAndTheGameStartsFreshAndSaves) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    enginetest::WriteText(data / "preferences.sqlite3", "");
    enginetest::WriteText(dir.path() / "write.txt", "pref-int A 5\nquit\n");
    enginetest::WriteText(dir.path() / "read.txt", "prefs\n");
    const ChildRun first = PlayGame(data, dir.path() / "write.txt");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(StoreErrorLines(first.err), 1) << first.err;
    EXPECT_NE(first.err.find("preferences.damaged-"), std::string::npos) << first.err;
    // Counts files whose name begins with the prefix: rfind with position 0 can match only at the
    // start. Exactly one shows that the bad file was kept, and not set aside twice.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        aside += entry.path().filename().string().rfind("preferences.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    const ChildRun second = PlayGame(data, dir.path() / "read.txt");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(StoreErrorLines(second.err), 0) << second.err;
    EXPECT_NE(second.out.find(R"("A":{"int":5})"), std::string::npos) << second.out;
}

// The game still runs its script here, but the loss must show in both the exit status and the
// message.
TEST(Restart, ProgressThatCouldNotBeSavedEndsTheGameWithAnErrorNamingTheDataDirectory) {
    engine::testing::TempDirectory dir;
    const auto data = dir.path() / "data";
    // A directory stands where the store's file belongs, and SQLite cannot open a directory as a
    // database.
    std::filesystem::create_directories(data / "preferences.sqlite3");  // the store cannot open
    enginetest::WriteText(dir.path() / "write.txt", "pref-int A 5\nquit\n");
    const ChildRun run = PlayGame(data, dir.path() / "write.txt");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("Progress could not be saved in the data directory " + data.string()), std::string::npos)
        << run.err;
}

TEST(Restart, BadOptionsFailWithAShortMessage) {
    engine::testing::TempDirectory dir;
    enginetest::WriteText(dir.path() / "afile", "x");
    enginetest::WriteText(dir.path() / "play.txt", "frames 1\n");
    // A data directory that cannot be one is a usage error; a script that cannot run is not.
    const ChildRun fileAsData = PlayGame(dir.path() / "afile", dir.path() / "play.txt");
    EXPECT_EQ(fileAsData.status, 2);
    EXPECT_NE(fileAsData.err.find("--data-dir"), std::string::npos) << fileAsData.err;
    // Here the path does not exist yet and cannot be created, because its parent is an ordinary
    // file.
    const ChildRun underAFile = PlayGame(dir.path() / "afile" / "data", dir.path() / "play.txt");
    EXPECT_EQ(underAFile.status, 2);
    EXPECT_NE(underAFile.err.find("--data-dir"), std::string::npos) << underAFile.err;
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 9 for the first line, 1 for \x7f, 3 for ELF and 3 more make 16. The literal is split after
    // \x7f because E is a hex digit and would be read as part of the escape.
    enginetest::WriteText(dir.path() / "binary.txt", std::string("frames 1\n\x7f"
                                                                 "ELF\0\0\x01",
                                                                 16));
    const ChildRun binary = PlayGame(dir.path() / "data", dir.path() / "binary.txt");
    EXPECT_EQ(binary.status, 1);
    EXPECT_NE(binary.err.find("binary.txt:2: not a text script"), std::string::npos) << binary.err;
}

}  // namespace
