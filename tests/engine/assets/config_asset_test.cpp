/*
 * Checks how typed configuration assets are created from JSON, both from files under the assets
 * directory and from text. A registered sample type records what happens to it: its fields are
 * read first, then its load hook runs, and a repeated load hands back the same object. Bad input
 * and paths that lead out of the assets must give a null pointer and a log line.
 */
#include "engine/assets/config_asset.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::ConfigAsset;
using engine::ConfigAssets;
using engine::testing::TestApp;

// The sample asset. `loads` is static because tests must be able to count hook runs even when no
// object comes back.
class SpeedConfig : public ConfigAsset {
public:
    static inline int loads = 0;
    std::string_view TypeName() const override { return "SpeedConfig"; }
    float speed = 1;
    std::string label = "default";
    float doubledInLoad = 0;

protected:
    void Deserialize(const nlohmann::json& fields) override {
        // An absent key gives back the member's present value, which keeps the default. A key of
        // the wrong type, such as "fast" for the speed, makes value() throw, and the loader
        // reports the asset as malformed.
        speed = fields.value("speed", speed);
        label = fields.value("label", label);
        // Lets a test provoke a failure of the type's own, after the fields were read.
        if (fields.contains("fail")) throw std::runtime_error("refused");
    }
    void OnLoad() override {
        ++loads;
        doubledInLoad = speed * 2;  // the hook sees the fields already read
    }
};

class ConfigAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter outlives a single test, so it has to start again from zero.
        SpeedConfig::loads = 0;
        enginetest::WriteText(assets_.path() / "modules" / "Speed.json",
                              R"({"type": "SpeedConfig", "name": "Fast", "speed": 2.5})");
        engine::ApplicationOptions options;
        options.assetsDirectory = assets_.path();
        app_ = std::make_unique<TestApp>(options);
        ConfigAssets::RegisterType<SpeedConfig>("SpeedConfig");
    }
    engine::testing::TempDirectory assets_;
    std::unique_ptr<TestApp> app_;
};

TEST_F(ConfigAssetsTest, AnAssetIsReadFromItsFileThenItsLoadHookRunsOnce) {
    // The cast gives null both for a failed load and for an object of another type, so one
    // assertion covers the two.
    auto* asset = dynamic_cast<SpeedConfig*>(ConfigAssets::Load("modules/Speed.json"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name, "Fast");
    EXPECT_FLOAT_EQ(asset->speed, 2.5f);
    EXPECT_EQ(asset->label, "default");  // missing fields keep their defaults
    // The file sets the speed to 2.5, so the hook must have computed 5; had it run before the
    // fields were read, it would have given 2 from the default of 1.
    EXPECT_FLOAT_EQ(asset->doubledInLoad, 5.0f);
    EXPECT_EQ(ConfigAssets::Load("modules/Speed.json"), asset);
    EXPECT_EQ(SpeedConfig::loads, 1);
}

TEST_F(ConfigAssetsTest, AnAssetFromJsonTextTakesItsTypeNameWhenUnnamed) {
    auto* asset = dynamic_cast<SpeedConfig*>(ConfigAssets::LoadFromJson("inline", R"({"type": "SpeedConfig"})"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name, "SpeedConfig");
    EXPECT_EQ(SpeedConfig::loads, 1);
}

TEST_F(ConfigAssetsTest, BadAssetsGiveNoneWithALogLineAndNeverRunTheHook) {
    // The rows fail at successive stages: parsing, finding a type name that is a string, looking
    // that type up, and reading the fields. In the "refused" row the exception's own text must
    // reach the log.
    const struct {
        const char* json;
        const char* logged;
    } cases[] = {
        {"{not json", "is not valid JSON"},
        {R"({"speed": 1})", "names no type"},
        {R"(["SpeedConfig"])", "names no type"},
        {R"({"type": 5})", "names no type"},
        {R"({"type": "Unknown"})", "has an unknown type: Unknown"},
        {R"({"type": "SpeedConfig", "speed": "fast"})", "is malformed"},
        {R"({"type": "SpeedConfig", "fail": true})", "is malformed: refused"},
        {R"({"type": "SpeedConfig", "name": 12})", "is malformed"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.json);
        // Capturing restarts for each row, so a message from an earlier row cannot satisfy this
        // one.
        engine::Debug::StartCapture();
        EXPECT_EQ(ConfigAssets::LoadFromJson("bad", bad.json), nullptr);
        EXPECT_TRUE(engine::Debug::CapturedContains(bad.logged));
    }
    // Some rows got as far as creating a SpeedConfig, yet a failure while reading must keep the
    // hook from running.
    EXPECT_EQ(SpeedConfig::loads, 0);
}

TEST_F(ConfigAssetsTest, PathsMustStayInsideTheAssets) {
    // The first path is inside the assets but has no file. The last looks harmless at its start:
    // "modules/.." is back at the root, and the second ".." leaves it.
    for (const char* path : {"modules/Missing.json", "../outside.json", "/etc/hostname", "modules/../../x.json"}) {
        SCOPED_TRACE(path);
        engine::Debug::StartCapture();
        EXPECT_EQ(ConfigAssets::Load(path), nullptr);
        // Exactly one error line per path, so a failure is neither silent nor reported twice.
        EXPECT_EQ(enginetest::LinesOf(engine::LogLevel::Error).size(), 1u);
    }
}

}  // namespace
