#include "sdk/data/storage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/utils/app_installs_repo.hpp"
#include "tests/engine/net/net_test_support.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using Tarvo::Core::DataManagement::Storage;
using Tarvo::Core::DataManagement::StorageError;
using Tarvo::Core::Utils::AppInstallsRepo;
using engine::testing::LoopbackServer;
using engine::testing::ScriptedAnswer;
using engine::testing::TestApp;

// 3 by 2 pixels of 0x102030FF.
constexpr char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x06\x00\x00"
    "\x00\x9d\x74\x66\x1a\x00\x00\x00\x11\x49\x44\x41\x54\x78\xda\x63\x10\x50\x30\xf8\x0f\xc3\x0c\xc8\x1c\x00\x62\x75"
    "\x08\x3b\x9e\x9a\xc0\x74\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

void Write(const fs::path& file, std::string_view content) {
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Since the last StartCapture.
std::size_t ErrorLines() {
    std::size_t count = 0;
    for (const auto& line : engine::Debug::Captured()) count += line.level >= engine::LogLevel::Error;
    return count;
}

class StorageTest : public ::testing::Test {
protected:
    fs::path Data(const std::string& path = {}) const { return app.dataDirectory() / path; }
    bool Run(engine::Routine routine) {
        const auto handle = sdk_test::RunOnHost(std::move(routine));
        return nettest::StepUntil(app, [&] { return !engine::World::Current().IsRunning(handle); });
    }

    TestApp app;
};

TEST_F(StorageTest, DirResetEmptiesADirectoryOrMakesAMissingOne) {
    fs::create_directories(Data("cache/inner"));
    Write(Data("cache/a.png"), "x");
    Storage::DirReset("cache");
    EXPECT_TRUE(Storage::DirExists("cache"));
    EXPECT_TRUE(fs::is_empty(Data("cache")));
    Storage::DirReset("fresh/deep");
    EXPECT_TRUE(Storage::DirExists("fresh/deep"));
}

TEST_F(StorageTest, MediaChecksLookOnlyDirectlyInTheDirectoryWhateverTheCase) {
    Storage::DirCreate("capital");
    Write(Data("capital/PHOTO.JPG"), "jpeg");
    Write(Data("capital/notes.txt"), "text");
    EXPECT_TRUE(Storage::SupportedImageExists("capital"));
    EXPECT_FALSE(Storage::SupportedVideoExists("capital"));

    Storage::DirCreate("nested/sub");
    Write(Data("nested/sub/pic.png"), "png");
    Write(Data("nested/clip.Mp4"), "video");
    EXPECT_FALSE(Storage::SupportedImageExists("nested"));
    EXPECT_TRUE(Storage::SupportedVideoExists("nested"));

    EXPECT_THROW(Storage::SupportedImageExists("missing"), StorageError);
}

// Paths that would leave the data directory, or wipe it or the progress store, touch nothing.
TEST_F(StorageTest, RefusedPathsTouchNothingAndSayWhyOnce) {
    Write(Data("progress.txt"), "keep");
    Storage::DirCreate("media");
    Write(Data("media/clip.mp4"), "keep");
    LoopbackServer server;
    server.Answer(ScriptedAnswer{200, {}, "small file"});
    for (const std::string path : {"", ".", "./", "media/..", "../outside.txt", "/tmp/outside.txt",
                                   "preferences.sqlite3", "preferences.sqlite3-wal", "./preferences.sqlite3"}) {
        SCOPED_TRACE("path \"" + path + "\"");
        engine::Debug::StartCapture();
        EXPECT_THROW(Storage::DirReset(path), StorageError);
        EXPECT_THROW(Storage::DirCreate(path), StorageError);
        Storage::DirDelete(path);
        EXPECT_EQ(ErrorLines(), 1u);
        engine::Debug::StartCapture();
        ASSERT_TRUE(Run(Storage::DownloadFile(server.Url("/small"), path)));
        EXPECT_EQ(ErrorLines(), 1u);
    }
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(Read(Data("progress.txt")), "keep");
    EXPECT_EQ(Read(Data("media/clip.mp4")), "keep");
    EXPECT_TRUE(fs::exists(Data("preferences.sqlite3")));
    EXPECT_FALSE(fs::exists(Data("../outside.txt")));
}

// A link in the data directory to a folder elsewhere (a cache moved to another disk): deleting
// or resetting it by its name, with or without a trailing "/" or "/.", removes the link and
// leaves what it points to as it was.
TEST_F(StorageTest, DeletingALinkedDirectoryRemovesTheLinkNotWhatItPointsTo) {
    engine::testing::TempDirectory elsewhere;
    fs::create_directories(elsewhere.path() / "inner");
    Write(elsewhere.path() / "keep.txt", "keep");
    for (const std::string path : {"link", "link/", "link/.", "./link//"}) {
        SCOPED_TRACE("path \"" + path + "\"");
        for (const bool reset : {false, true}) {
            fs::remove_all(Data("link"));
            fs::create_directory_symlink(elsewhere.path(), Data("link"));
            engine::Debug::StartCapture();
            if (reset)
                Storage::DirReset(path);
            else
                Storage::DirDelete(path);
            EXPECT_EQ(ErrorLines(), 0u);
            EXPECT_EQ(Read(elsewhere.path() / "keep.txt"), "keep");
            EXPECT_TRUE(fs::is_directory(elsewhere.path() / "inner"));
            EXPECT_FALSE(fs::is_symlink(Data("link")));
            EXPECT_EQ(fs::is_directory(Data("link")), reset);
        }
    }
}

TEST_F(StorageTest, DirDeleteOfAMissingDirectoryIsALoggedErrorOnly) {
    Storage::DirDelete("never-made");
    EXPECT_TRUE(app.LogContains("Could not find a part of the path"));
}

TEST_F(StorageTest, DownloadsWriteTheFileOnlyWhenItArrivedWhole) {
    LoopbackServer server;
    server.Answer(ScriptedAnswer{200, {}, "the video"});
    Storage::DirCreate("media");
    ASSERT_TRUE(Run(Storage::DownloadFile2(server.Url("/clip.mp4"), "media/clip.mp4")));
    EXPECT_EQ(Read(Data("media/clip.mp4")), "the video");
    EXPECT_TRUE(app.LogContains("File downloaded: " + server.Url("/clip.mp4") + " -> " +
                                fs::absolute(app.dataDirectory()).string() + "/media/clip.mp4"));

    ASSERT_TRUE(Run(Storage::DownloadFile(server.Url("/clip.mp4"), "media/copy.mp4")));
    EXPECT_EQ(Read(Data("media/copy.mp4")), "the video");

    server.Answer(ScriptedAnswer{404, {}, "<html>missing</html>"});
    for (auto* download : {&Storage::DownloadFile, &Storage::DownloadFile2}) {
        engine::Debug::StartCapture();
        ASSERT_TRUE(Run(download(server.Url("/gone.mp4"), "media/gone.mp4")));
        EXPECT_FALSE(fs::exists(Data("media/gone.mp4")));
        EXPECT_FALSE(fs::exists(Data("media/gone.mp4.part")));
        EXPECT_EQ(ErrorLines(), 1u);
        EXPECT_TRUE(app.LogContains("HTTP error 404"));
    }

    // A missing directory is a failure, as the file cache has it; nothing is made.
    server.Answer(ScriptedAnswer{200, {}, "the video"});
    for (auto* download : {&Storage::DownloadFile, &Storage::DownloadFile2}) {
        engine::Debug::StartCapture();
        ASSERT_TRUE(Run(download(server.Url("/clip.mp4"), "absent/clip.mp4")));
        EXPECT_FALSE(Storage::DirExists("absent"));
        EXPECT_EQ(ErrorLines(), 1u);
    }

    engine::Debug::StartCapture();
    ASSERT_TRUE(Run(Storage::DownloadFile(server.Url("/clip.mp4"), "media/")));
    EXPECT_TRUE(app.LogContains("a download needs a file name"));
    EXPECT_FALSE(fs::exists(Data("media/.part")));
    ASSERT_TRUE(Run(Storage::DownloadFile2("not a uri", "media/x.mp4")));
    EXPECT_TRUE(app.LogContains("Not a well-formed absolute URI: not a uri"));
}

TEST_F(StorageTest, LoadTextureDecodesACachedPictureOrReportsNoneOnce) {
    Write(Data("pic.png"), std::string_view(kPng, sizeof kPng - 1));
    std::vector<std::shared_ptr<const engine::Texture>> loaded;
    const auto keep = [&](std::shared_ptr<const engine::Texture> texture) { loaded.push_back(std::move(texture)); };
    ASSERT_TRUE(Run(Storage::LoadTexture("pic.png", keep)));
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_TRUE(loaded[0]);
    EXPECT_EQ(loaded[0]->width, 3);
    EXPECT_EQ(loaded[0]->height, 2);
    EXPECT_EQ(loaded[0]->Pixels().at(5), 0x102030FFu);

    engine::Debug::StartCapture();
    ASSERT_TRUE(Run(Storage::LoadTexture("missing.png", keep)));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1], nullptr);
    EXPECT_EQ(ErrorLines(), 2u);
    EXPECT_TRUE(app.LogContains("file://" + fs::absolute(app.dataDirectory()).string() + "/missing.png"));

    Write(Data("text.png"), "not a picture");
    ASSERT_TRUE(Run(Storage::LoadTexture("text.png", keep)));
    EXPECT_EQ(loaded.at(2), nullptr);

    // A few bytes that claim 100000 by 100000 pixels are refused before they are decoded.
    std::string bomb(kPng, sizeof kPng - 1);
    bomb.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
    Write(Data("bomb.png"), bomb);
    ASSERT_TRUE(Run(Storage::LoadTexture("bomb.png", keep)));
    EXPECT_EQ(loaded.at(3), nullptr);
    EXPECT_TRUE(app.LogContains("is too large: 100000x100000 pixels"));
}

TEST(AppInstallsRepoTest, TheListIsFilledOnceFromTheManager) {
    TestApp app(engine::testing::OnDevice("editor"));
    Tarvo::RegisterSdkContent();
    auto* config = sdk_test::LoadModule<Tarvo::CoreConfig>("CoreConfig", "CoreConfig",
                                                           {{"simulatedInstalledApps", {"com.a", "com.b"}}});
    sdk_test::PlaceManager({});
    EXPECT_TRUE(AppInstallsRepo::IsInstalled(engine::Application::identifier()));
    EXPECT_TRUE(AppInstallsRepo::IsInstalled("com.b"));
    EXPECT_FALSE(AppInstallsRepo::IsInstalled("com.later"));
    // Installed after the first fill: the list is not asked for again.
    config->simulatedInstalledApps.push_back("com.later");
    EXPECT_FALSE(AppInstallsRepo::IsInstalled("com.later"));
    AppInstallsRepo::AddInstalledApps("com.later");
    AppInstallsRepo::AddInstalledApps("com.later");
    EXPECT_TRUE(AppInstallsRepo::IsInstalled("com.later"));
    EXPECT_EQ(AppInstallsRepo::installedAppsList(),
              (std::vector<std::string>{"com.a", "com.b", engine::Application::identifier(), "com.later"}));
}

}  // namespace
