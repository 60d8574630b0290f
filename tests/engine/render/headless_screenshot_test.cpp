// The game executable, run with a driver script and no display, writes pictures.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"

namespace {

std::filesystem::path GameExecutable() {
    const char* binaryDir = std::getenv("HEXA_TEST_BINARY_DIR");
    if (!binaryDir) return {};
    return std::filesystem::path(binaryDir) / "apps" / "hexabrawl" / "hexabrawl";
}

// Runs the game on `directory` with `script` and no display to open; with `fileSizeLimit`
// (in KiB), no file it writes may grow past that, as on a disk that fills up.
engine::testing::ChildRun RunGame(const std::filesystem::path& directory, const std::string& script,
                                  std::optional<int> fileSizeLimit = std::nullopt) {
    const auto scriptFile = directory / "script.txt";
    std::ofstream(scriptFile) << script;
    engine::testing::ChildOptions options;
    options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    std::vector<std::string> arguments = {"--offline", "--data-dir", (directory / "data").string(), "--script",
                                          scriptFile.string()};
    if (!fileSizeLimit)
        return engine::testing::RunChild(GameExecutable(), arguments, options);
    // A write past the limit then fails with EFBIG instead of ending the process.
    arguments.insert(arguments.begin(), {"-c", "ulimit -f " + std::to_string(*fileSizeLimit) +
                                               " && trap '' XFSZ && exec \"$@\"",
                                         "bash", GameExecutable().string()});
    return engine::testing::RunChild("/bin/bash", arguments, options);
}

TEST(HeadlessScreenshot, WritesAFullSizePictureWithoutADisplay) {
    const auto game = GameExecutable();
    if (game.empty() || !std::filesystem::exists(game)) GTEST_SKIP() << "the game executable is not built";
    engine::testing::TempDirectory directory;
    const auto picture = directory.path() / "F.png";
    const auto run = RunGame(directory.path(), "frames 5\nscreenshot " + picture.string() + "\n");
    ASSERT_TRUE(run.Succeeded()) << run.Summary() << "\n" << run.err;

    SDL_Surface* loaded = IMG_Load(picture.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* png = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 1280);
    EXPECT_EQ(png->h, 720);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < png->h; y += 8)
        for (int x = 0; x < png->w; x += 8)
            colours.insert(static_cast<const std::uint32_t*>(png->pixels)[y * (png->pitch / 4) + x]);
    SDL_FreeSurface(png);
    EXPECT_GT(colours.size(), 1u) << "not a single flat colour";
}

// Without a file, into a folder that is not there, or onto something that is not a file (a
// pipe here, a device such as /dev/full alike), the step fails naming its line, and nothing
// is written or replaced.
TEST(HeadlessScreenshot, AScreenshotThatCannotBeWrittenStopsTheScriptAtItsLine) {
    const auto game = GameExecutable();
    if (game.empty() || !std::filesystem::exists(game)) GTEST_SKIP() << "the game executable is not built";
    engine::testing::TempDirectory directory;
    const auto missing = directory.path() / "nonexistent" / "x.png";
    const auto pipe = directory.path() / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string step;
        std::string message;
    } cases[] = {
        {"screenshot", "script.txt:2: 'screenshot' expects: screenshot FILE"},
        {"screenshot " + missing.string(), "script.txt:2: screenshot: cannot write " + missing.string()},
        {"screenshot " + pipe.string(), "script.txt:2: screenshot: cannot write " + pipe.string() + ": not a regular file"},
    };
    for (const auto& c : cases) {
        const auto run = RunGame(directory.path(), "frames 1\n" + c.step + "\nframes 1\n");
        EXPECT_EQ(run.status, 1) << run.Summary() << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_FALSE(std::filesystem::exists(pipe.string() + ".part"));
}

// A disk that refuses the picture part way (full, or over a size limit) fails the step, and a
// picture already at that path stays whole rather than cut.
TEST(HeadlessScreenshot, APictureTheDiskRefusesPartWayFailsTheStepAndLeavesTheOldOneWhole) {
    const auto game = GameExecutable();
    if (game.empty() || !std::filesystem::exists(game)) GTEST_SKIP() << "the game executable is not built";
    engine::testing::TempDirectory directory;
    const auto picture = directory.path() / "F.png";
    const std::string script = "frames 5\nscreenshot " + picture.string() + "\n";
    ASSERT_TRUE(RunGame(directory.path(), script).Succeeded());
    const auto whole = std::filesystem::file_size(picture);
    ASSERT_GT(whole, 64u * 1024);

    const auto run = RunGame(directory.path(), script, 64);
    EXPECT_EQ(run.status, 1) << run.Summary() << run.err;
    EXPECT_NE(run.err.find("script.txt:2: screenshot: cannot write " + picture.string() + ": File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::filesystem::file_size(picture), whole);
    EXPECT_FALSE(std::filesystem::exists(picture.string() + ".part"));
}

}  // namespace
