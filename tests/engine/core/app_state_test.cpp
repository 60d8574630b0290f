/*
 * Checks that AppState keeps one object of each type for the running application, made on first
 * request and destroyed with that application, last made first. Small helper types note their own
 * destruction in a list that lives outside any application, so it can be read once the application
 * is gone. The second test holds the engine's own registries to the same rule.
 */
#include "engine/core/app_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/config_asset.hpp"
#include "engine/assets/resources.hpp"
#include "engine/core/object.hpp"
#include "engine/media/tween.hpp"
#include "engine/testing/test_app.hpp"

namespace {

// A function-local static survives every TestApp, so destructors can still write to it. It is also
// shared by the whole program, hence the clear at the start of the test.
std::vector<std::string>& Destroyed() {
    static std::vector<std::string> destroyed;
    return destroyed;
}

struct Counter {
    int value = 0;
};
struct Inner {
    ~Inner() { Destroyed().push_back("inner"); }
};
// Made after Inner (it asks for it), so destroyed before it, and may still read it.
struct Outer {
    Outer() { engine::AppState<Inner>(); }
    ~Outer() {
        // Asks for state during teardown. Counter was made before Outer in the test, so it is
        // still alive at this point.
        engine::AppState<Counter>();
        Destroyed().push_back("outer");
    }
};

TEST(ApplicationState, EachApplicationStartsFreshAndDestroysLastMadeFirst) {
    Destroyed().clear();
    {
        engine::testing::TestApp first;
        engine::AppState<Counter>().value = 5;
        engine::AppState<Outer>();
    }
    EXPECT_EQ(Destroyed(), (std::vector<std::string>{"outer", "inner"}));
    engine::testing::TestApp second;
    EXPECT_EQ(engine::AppState<Counter>().value, 0);
}

// Deserialize ignores its input, so whether a load succeeds depends only on the type being
// registered.
class Plain final : public engine::ConfigAsset {
public:
    std::string_view TypeName() const override { return "Plain"; }

protected:
    void Deserialize(const nlohmann::json&) override {}
};

TEST(ApplicationState, EngineRegistriesAndTheTweenHistoryBelongToTheirApplication) {
    {
        engine::testing::TestApp first;
        engine::Resources::RegisterTemplate("Thing", [](engine::GameObject&) {});
        auto texture = std::make_shared<engine::Texture>();
        texture->name = "painted";
        texture->width = texture->height = 1;
        engine::Resources::RegisterTexture(texture);
        engine::ConfigAssets::RegisterType<Plain>("Plain");
        // Shows that the load works while the type is registered; otherwise the null expected from
        // the second application would prove nothing.
        ASSERT_NE(engine::ConfigAssets::LoadFromJson("plain", R"({"type": "Plain"})"), nullptr);
        engine::Tweens::Play("Pulse");
    }
    engine::testing::TestApp second;
    EXPECT_FALSE(engine::Resources::HasTemplate("Thing"));
    EXPECT_EQ(engine::Resources::LoadTexture("painted"), nullptr);
    EXPECT_EQ(engine::ConfigAssets::LoadFromJson("plain", R"({"type": "Plain"})"), nullptr);
    EXPECT_TRUE(second.LogContains("has an unknown type: Plain"));
    EXPECT_TRUE(engine::Tweens::PlayedIds().empty());
}

}  // namespace
