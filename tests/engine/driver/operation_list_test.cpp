/*
 * Collects the inspector members of several registered scenes and checks the printed usage list as
 * one exact text. The behaviours register their operations and fields in Awake, so a member exists
 * only once its object has been created in a scene. One of them appears only after an operation is
 * called and another removes itself at Start, so the collector must look both early and after the
 * call.
 */
#include "engine/driver/operation_list.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/inspector.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using engine::GameObject;
using engine::Inspector;

// Published only once the fight ends, like a game-over panel.
class Result : public engine::Behaviour {
    ENGINE_COMPONENT("Result")
protected:
    void Awake() override {
        Inspector::Register(*this).Field("Score", "Points of the fight", [] { return "9"; });
    }
};

class Fight : public engine::Behaviour {
    ENGINE_COMPONENT("Fight")
public:
    int round = 0;

protected:
    void Awake() override {
        Inspector::Register(*this)
            .Operation("End", "Ends the fight", [] { GameObject::Create("Result")->AddComponent<Result>(); })
            .OperationInt("Skip", "Skips N rounds", [this](int n) { round += n; })
            .Field("round", &round);
    }
};

// Registers and goes again within the first frames, as a splash screen does.
class Splash : public engine::Behaviour {
    ENGINE_COMPONENT("Splash")
protected:
    void Awake() override {
        Inspector::Register(*this).OperationString("Say", "Says TEXT", [](const std::string&) {});
    }
    // The object goes at its own Start, so a collector that looked only at the end of its wait
    // would miss Say.
    void Start() override { GameObject::Destroy(gameObject()); }
};

TEST(OperationList, EveryScenesMembersAreListedOnceSortedWithTheirUsageAndDescription) {
    engine::testing::TestApp app;
    engine::SceneManager::RegisterScene("Splash", [] { GameObject::Create("Splash")->AddComponent<Splash>(); });
    engine::SceneManager::RegisterScene("Fight", [] { GameObject::Create("Fight")->AddComponent<Fight>(); });
    // A second scene with the same component, so both offer Fight's three members; the list must
    // still show them once.
    engine::SceneManager::RegisterScene("Fight2", [] { GameObject::Create("Fight")->AddComponent<Fight>(); });

    // Calling Fight.End creates the Result object, which is how Result.Score gets into the list.
    // Nobody.Here matches no member and adds no line.
    const auto members = engine::CollectInspectorMembers(app.app(), 0.5, {"Fight.End", "Nobody.Here"});
    std::ostringstream out;
    engine::PrintInspectorMembers(out, members);
    // The order follows the member name, not the leading verb, and capitals come before small
    // letters: End, Skip, then round. Descriptions start in one column, two spaces after the
    // longest usage, and a member without one ends at its name.
    EXPECT_EQ(out.str(),
              "call Fight.End        Ends the fight\n"
              "call Fight.Skip N     Skips N rounds\n"
              "print Fight.round\n"
              "print Result.Score    Points of the fight\n"
              "call Splash.Say TEXT  Says TEXT\n");
    EXPECT_FALSE(Inspector::HasType("Splash"));
}

}  // namespace
