/*
 * Checks the static questions and the download routine of RemoteContent_Core, first with no
 * provider and then with one loaded from authored fields. The loaded provider becomes the instance
 * that the static calls consult, and its flag, build version and scene list come from the JSON
 * passed to LoadProvider. Downloads are driven either by stepping the routine by hand or by
 * running it on a host object while the application advances frames. A label object shows how the
 * build version reaches the screen.
 */
#include "sdk/remote/remote_content_core.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/scene_file.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/text.hpp"
#include "sdk/remote/remote_content_build_version.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::RemoteContent_Core;
using namespace sdk_test;

namespace {

// Downloads over a few frames, reporting progress after each, and is ready afterwards.
class TestContentProvider final : public RemoteContent_Core {
public:
    std::string_view TypeName() const override { return "TestContentProvider"; }
    static constexpr int kDownloadFrames = 4;
    std::vector<std::vector<std::string>> requests;

protected:
    // Each pass gives up one frame before reporting, so progress comes as 1/4, 2/4, 3/4 and 4/4.
    // The cast keeps the division from being an integer one, which would report 0 until the last
    // step. Readiness is set only after the loop, when the full progress has already been
    // reported.
    engine::Routine DownloadContent(std::vector<std::string> keys) override {
        requests.push_back(keys);
        for (int frame = 1; frame <= kDownloadFrames; ++frame) {
            co_yield nullptr;
            UpdateDownloadProgress(static_cast<float>(frame) / kDownloadFrames);
        }
        SetInitialized(true);
    }
};

// The fields are what an author would set on the asset; the type and name are added by LoadModule.
// Registering comes first so that the type name can be resolved.
TestContentProvider* LoadProvider(nlohmann::json fields = nlohmann::json::object()) {
    engine::ConfigAssets::RegisterType<TestContentProvider>("TestContentProvider");
    return LoadModule<TestContentProvider>("TestContentProvider", "RemoteContent", std::move(fields));
}

// Takes the extension from the engine, so the expected paths stay right if it changes.
std::string SceneFile(const std::string& path) { return path + "." + std::string(engine::kSceneFileExtension); }

std::string LabelText() {
    // The text is read straight after the version component is added, with no frame in between, so
    // the component must have filled the label by then.
    auto* object = engine::GameObject::Create("BuildVersion");
    auto* label = object->AddComponent<engine::Text>();
    object->AddComponent<Tarvo::Core::RemoteContentBuildVersion>();
    return label->text;
}

}  // namespace

TEST(RemoteContent, WithoutAProviderEverythingIsNeutral) {
    engine::testing::TestApp app;
    EXPECT_FALSE(RemoteContent_Core::IsEnabled());
    EXPECT_FALSE(RemoteContent_Core::IsInitialized());
    EXPECT_FALSE(RemoteContent_Core::IsInBuiltScene("MainMenu"));
    EXPECT_EQ(RemoteContent_Core::GetBuildVersion(), std::nullopt);
    EXPECT_EQ(LabelText(), "#");
    // Stepped by hand rather than hosted: without a provider there is nothing to wait for, and the
    // first MoveNext already reports the end.
    auto download = RemoteContent_Core::DownloadContentAsync({"level-26"});
    EXPECT_FALSE(download.MoveNext()) << "ends on its first step";
}

TEST(RemoteContent, EnabledFollowsTheAuthoredFlag) {
    engine::testing::TestApp app;
    auto* provider = LoadProvider({{"enableRemoteContent", false}});
    ASSERT_EQ(RemoteContent_Core::Instance(), provider);
    EXPECT_FALSE(RemoteContent_Core::IsEnabled());
    // Changing the field on the live object shows at once, so the answer is read on each call and
    // not stored at load time.
    provider->enableRemoteContent = true;
    EXPECT_TRUE(RemoteContent_Core::IsEnabled());
}

TEST(RemoteContent, BuildVersionIsCutToEightCharactersAndShownAfterAHash) {
    struct Case {
        const char* authored;
        std::optional<std::string> expected;
        const char* label;
    };
    // The last row tells characters from bytes: é takes two bytes in UTF-8, so eight characters
    // are sixteen bytes, and a cut after eight bytes would leave only four. An empty version
    // becomes nullopt, yet the label still shows the hash.
    const Case cases[] = {
        {"3f9a2c71b4de", "3f9a2c71", "#3f9a2c71"},
        {"3f9a2", "3f9a2", "#3f9a2"},
        {"", std::nullopt, "#"},
        // Characters, not bytes: no character is cut in half.
        {"éééééééééé", "éééééééé", "#éééééééé"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authored);
        engine::testing::TestApp app;
        LoadProvider({{"BuildVersion", c.authored}});
        EXPECT_EQ(RemoteContent_Core::GetBuildVersion(), c.expected);
        EXPECT_EQ(LabelText(), c.label);
    }
}

TEST(RemoteContent, BuiltInScenesMatchByNameOrByTheEndOfASceneFilePath) {
    engine::testing::TestApp app;
    LoadProvider({{"InBuiltScenes", {SceneFile("Assets/Scenes/MainMenu"), "Loading"}}});
    // For the path entry any ending of the path without its extension matches, so "Menu" and
    // "Scenes/MainMenu" do and "MainMen" does not. "Loading" is a plain name and has to match
    // whole, which rules out "Load".
    const std::pair<const char*, bool> cases[] = {
        {"MainMenu", true}, {"Menu", true},  {"Scenes/MainMenu", true}, {"Level", false},
        {"Loading", true},  {"Load", false}, {"MainMen", false},        {"Level1", false},
    };
    for (const auto& [scene, expected] : cases) EXPECT_EQ(RemoteContent_Core::IsInBuiltScene(scene), expected) << scene;
}

TEST(RemoteContent, DownloadWaitsForTheProviderWhichReportsProgressAndReadiness) {
    engine::testing::TestApp app;
    auto* provider = LoadProvider();
    std::vector<float> progress;
    provider->OnDownloadProgress.Subscribe([&](float value) { progress.push_back(value); });

    const auto download = RunOnHost(RemoteContent_Core::DownloadContentAsync({"level-26", "hero-7"}));
    // Three frames are too few for the provider's four waits, so the routine must still be
    // running. Two more are enough for the provider to finish and for the routine waiting on it to
    // end.
    app.Frames(TestContentProvider::kDownloadFrames - 1);
    EXPECT_TRUE(app.world().IsRunning(download));
    EXPECT_FALSE(RemoteContent_Core::IsInitialized());
    app.Frames(2);
    EXPECT_FALSE(app.world().IsRunning(download));
    EXPECT_TRUE(RemoteContent_Core::IsInitialized());
    EXPECT_EQ(provider->requests, (std::vector<std::vector<std::string>>{{"level-26", "hero-7"}}));
    // Quarters have exact float values, so they can be compared for equality.
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}
