#include "engine/testing/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

using engine::testing::ChildOptions;
using engine::testing::RunChild;

engine::testing::ChildRun Shell(const std::string& script, ChildOptions options = {}) {
    return RunChild("/bin/sh", {"-c", script}, options);
}

TEST(ChildProcess, CapturesBothStreamsAndHowTheChildEnded) {
    struct Case {
        const char* script;
        int status;
        const char* out;
        const char* err;
        const char* summary;
    };
    // A child ended by a signal reports 128 plus the signal number: SIGTERM is 15, so the last
    // case expects 143.
    for (const Case& c : {Case{"echo out; echo err >&2", 0, "out\n", "err\n", "exited with 0"},
                          Case{"printf x; exit 3", 3, "x", "", "exited with 3"},
                          Case{"kill -TERM $$", 128 + 15, "", "", "ended by signal 15"}}) {
        const auto run = Shell(c.script);
        EXPECT_TRUE(run.started) << c.script;
        EXPECT_FALSE(run.timedOut) << c.script;
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
        EXPECT_EQ(run.Summary(), c.summary);
        EXPECT_EQ(run.Succeeded(), c.status == 0) << c.script;
    }
}

TEST(ChildProcess, FeedsInputWhileReadingOutputsLargerThanAPipeHolds) {
    ChildOptions options;
    // That is 300,001 bytes, more than a pipe usually holds. A parent that wrote it all before
    // reading would deadlock with cat, each waiting on a full pipe.
    options.input = std::string(300'000, 'a') + "\n";
    const auto echoed = Shell("cat; head -c 200000 /dev/zero >&2", options);
    ASSERT_TRUE(echoed.Succeeded()) << echoed.startError;
    EXPECT_EQ(echoed.out, *options.input);
    EXPECT_EQ(echoed.err.size(), 200'000u);

    // A child that never reads its input neither blocks the run nor ends this process.
    const auto deaf = Shell("exec 0<&-; echo done", options);
    // The script closes its own stdin, so writing the input can raise SIGPIPE, whose default
    // action would end the test process.
    EXPECT_TRUE(deaf.Succeeded());
    EXPECT_EQ(deaf.out, "done\n");

    // Without input the child reads end of file at once.
    EXPECT_EQ(Shell("wc -c").out, "0\n");
}

TEST(ChildProcess, SetsAndRemovesEnvironmentVariables) {
    // Set in this process so that the child would inherit it; the nullopt entry below has to take
    // it out again.
    setenv("HEXA_CHILD_TEST_REMOVED", "present", 1);
    ChildOptions options;
    options.environment = {{"HEXA_CHILD_TEST_SET", "value"}, {"HEXA_CHILD_TEST_REMOVED", std::nullopt}};
    const auto run = Shell("echo \"$HEXA_CHILD_TEST_SET-${HEXA_CHILD_TEST_REMOVED:-gone}\"", options);
    EXPECT_EQ(run.out, "value-gone\n");
    unsetenv("HEXA_CHILD_TEST_REMOVED");
}

TEST(ChildProcess, AHungChildIsKilledAtTheTimeLimit) {
    ChildOptions options;
    options.timeLimit = std::chrono::milliseconds(200);
    // The second script closes both outputs first, so end of file on the pipes comes early and the
    // limit must still cover the wait for exit.
    for (const char* script : {"echo started; sleep 30", "exec >&- 2>&-; sleep 30"}) {
        const auto run = Shell(script, options);
        EXPECT_TRUE(run.started) << script;
        EXPECT_TRUE(run.timedOut) << script;
        EXPECT_EQ(run.status, 128 + 9) << script;
        EXPECT_EQ(run.Summary(), "killed at the time limit");
        EXPECT_FALSE(run.Succeeded()) << script;
    }
}

TEST(ChildProcess, AMissingProgramIsReportedAsNotStarted) {
    const auto run = RunChild("/no/such/program", {});
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.status, -1);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // reason after it free.
    EXPECT_EQ(run.Summary().rfind("did not start: /no/such/program", 0), 0u) << run.Summary();
}

// The child prints a line, then waits for a signal; its standard error goes to a file.
TEST(RunningChild, HandsOverOutputAsItComesAndReportsHowASignalEndedIt) {
    const auto errorFile = std::filesystem::temp_directory_path() / ("running-child-" + std::to_string(::getpid()));
    engine::testing::RunningChild child("/bin/sh", {"-c", "echo ready; echo oops >&2; exec sleep 30"}, errorFile);
    ASSERT_TRUE(child.started()) << child.startError();
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(child.ReadSome(out, std::chrono::milliseconds(100)));
    EXPECT_EQ(out, "ready\n");
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(50)), std::nullopt);

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 128 + SIGTERM);
    EXPECT_FALSE(child.ReadSome(out, std::chrono::seconds(10)));
    std::ifstream error(errorFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(error), {}), "oops\n");
    std::filesystem::remove(errorFile);
}

TEST(RunningChild, AMissingProgramIsReportedAsNotStarted) {
    engine::testing::RunningChild child("/nonexistent/program", {});
    EXPECT_FALSE(child.started());
    EXPECT_NE(child.startError().find("/nonexistent/program"), std::string::npos) << child.startError();
}

}  // namespace
