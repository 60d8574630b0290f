// Fixtures for the SDK tests: recording modules, a recording analytics module and its
// providers, and a manager placed in the scene with a chosen module list.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/config_asset.hpp"
#include "engine/core/world.hpp"
#include "sdk/analytics/analytics_core.hpp"
#include "sdk/analytics/analytics_providers.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace sdk_test {

// Everything the fakes saw in the running test, in order: "A.Init", "Analytics.LogEvent
// FirstLaunch platform=Mobile", ... Kept outside any application, so that what a quit path
// reports can be read after it; each test starts with none.
inline std::vector<std::string>& Calls() {
    // Being static inside an inline function, the list is a single one shared by all sources of
    // the test program that include this header.
    static std::vector<std::string> calls;
    static const ::testing::TestInfo* recording = nullptr;
    const auto* running = ::testing::UnitTest::GetInstance()->current_test_info();
    // The list is emptied on the first access made under a different test, not when a test ends.
    // What is recorded during teardown can thus still be read until the next test touches the
    // list. The vector itself stays the same object, so references to it remain valid.
    if (running != recording) {
        calls.clear();
        recording = running;
    }
    return calls;
}

// Reads the parameters as name and value pairs. {"platform", "Mobile"} after "FirstLaunch" gives
// "FirstLaunch platform=Mobile"; a last name without a value is left out, and the i + 1 test also
// covers an empty list, where size() - 1 would wrap around.
inline std::string Describe(const std::string& name, const std::vector<std::string>& parameters) {
    std::string text = name;
    for (std::size_t i = 0; i + 1 < parameters.size(); i += 2) text += " " + parameters[i] + "=" + parameters[i + 1];
    return text;
}

class RecordingModule : public Tarvo::Core::Modules::Module {
public:
    std::string_view TypeName() const override { return "RecordingModule"; }
    bool failInit = false;
    int initCount = 0;
    // The count and the entry are made before the throw, so a failed start is recorded just like a
    // successful one and tests can see that it was attempted.
    void Init(Tarvo::TarvoManager& manager) override {
        Module::Init(manager);
        ++initCount;
        Calls().push_back(name + ".Init");
        if (failInit) throw std::runtime_error(name + " could not start");
    }

protected:
    // Lets a test author the failure in JSON, as {"failInit": true}; when the field is absent, the
    // module starts normally.
    void Deserialize(const nlohmann::json& fields) override {
        Module::Deserialize(fields);
        failInit = fields.value("failInit", false);
    }
    void OnLoad() override {}
};

class RecordingAnalytics final : public Tarvo::Core::Modules::Analytics_Core {
public:
    std::string_view TypeName() const override { return "RecordingAnalytics"; }
    // Takes the place of an analytics module registered since this one loaded.
    void RegisterAgain() { SetInstance(this); }

protected:
    // Makes the fake the shared analytics instance on loading, so calls made through
    // Analytics_Core end in the recorder.
    void OnLoad() override { SetInstance(this); }
    void LogEvent(const std::string& event) override { Calls().push_back("Analytics.LogEvent " + event); }
    void LogEvent(const std::string& event, const std::vector<std::string>& parameters) override {
        Calls().push_back("Analytics.LogEvent " + Describe(event, parameters));
    }
    void LogTimedEvent(const std::string& event, const std::vector<std::string>& parameters) override {
        Calls().push_back("Analytics.LogTimedEvent " + Describe(event, parameters));
    }
    void EndTimedEvent(const std::string& event) override { Calls().push_back("Analytics.EndTimedEvent " + event); }
};

// One recorder for all provider bases. Each entry starts with the asset's name, not its class, so
// two providers can be told apart in the shared list by the names given when they were loaded.
template <class Base>
class RecordingProvider : public Base {
public:
    void LogEvent(const std::string& event) override { Calls().push_back(this->name + ".LogEvent " + event); }
    void LogEvent(const std::string& event, const std::vector<std::string>& parameters) override {
        // The this-> is required: name comes from a base that depends on the template parameter,
        // and an unqualified use would not be looked up there.
        Calls().push_back(this->name + ".LogEvent " + Describe(event, parameters));
    }

protected:
    void OnLoad() override {}
};

class RecordingAppsFlyer final : public RecordingProvider<Tarvo::Core::Modules::AppsFlyer_Core> {
public:
    std::string_view TypeName() const override { return "RecordingAppsFlyer"; }
};
class RecordingFirebase final : public RecordingProvider<Tarvo::Core::Modules::Firebase_Core> {
public:
    std::string_view TypeName() const override { return "RecordingFirebase"; }
};
class RecordingKochava final : public RecordingProvider<Tarvo::Core::Modules::Kochava_Core> {
public:
    std::string_view TypeName() const override { return "RecordingKochava"; }
};
class RecordingGameAnalytics final : public RecordingProvider<Tarvo::Core::Modules::GameAnalytics_Core> {
public:
    std::string_view TypeName() const override { return "RecordingGameAnalytics"; }
    // Writes the arguments in order, separated by spaces: a module named "GA" given "Sink",
    // "gems", 5, "skin", "hat" records "GA.LogResourceEvent Sink gems 5 skin hat".
    void LogResourceEvent(const std::string& flowType, const std::string& currency, std::int32_t amount,
                          const std::string& itemType, const std::string& itemId) override {
        Calls().push_back(name + ".LogResourceEvent " + flowType + " " + currency + " " + std::to_string(amount) + " " +
                          itemType + " " + itemId);
    }
    void LogLevelProgression(const std::string& status, const std::string& levelNumber,
                             const std::string& levelNumber2) override {
        Calls().push_back(name + ".LogLevelProgression " + status + " " + levelNumber + " " + levelNumber2);
    }
};

// Has to run before LoadModule is asked for one of these fakes, since the "type" field is matched
// against the names registered here.
inline void RegisterFakeTypes() {
    engine::ConfigAssets::RegisterType<RecordingModule>("RecordingModule");
    engine::ConfigAssets::RegisterType<RecordingAnalytics>("RecordingAnalytics");
    engine::ConfigAssets::RegisterType<RecordingAppsFlyer>("RecordingAppsFlyer");
    engine::ConfigAssets::RegisterType<RecordingFirebase>("RecordingFirebase");
    engine::ConfigAssets::RegisterType<RecordingKochava>("RecordingKochava");
    engine::ConfigAssets::RegisterType<RecordingGameAnalytics>("RecordingGameAnalytics");
}

// Loads a module asset from JSON text under a key of its own.
template <class T = Tarvo::Core::Modules::Module>
T* LoadModule(const std::string& type, const std::string& name, nlohmann::json fields = nlohmann::json::object()) {
    // The fields were taken by value, so adding to them does not touch the caller's object. A
    // "type" or "name" already among them is overwritten by the arguments.
    fields["type"] = type;
    fields["name"] = name;
    // The key is built from the name alone: "Remote" becomes "test/Remote.json". Modules that are
    // to have keys of their own therefore need different names.
    auto* asset = engine::ConfigAssets::LoadFromJson("test/" + name + ".json", fields.dump());
    // Gives null when the loaded asset is not a T, so a wrong type name or template argument shows
    // up as a null pointer in the test.
    return dynamic_cast<T*>(asset);
}

// A manager placed in the scene, as if authored there; its creation step runs on return.
inline Tarvo::TarvoManager* PlaceManager(const std::vector<Tarvo::Core::Modules::Module*>& modules,
                                         const std::string& objectName = "TarvoManager") {
    Tarvo::TarvoManager* manager = nullptr;
    {
        // The scope holds back the manager's creation step until the closing brace. Without it the
        // step would run inside AddComponent, before the loop has filled the module list.
        engine::World::ConstructionScope scope(engine::World::Current());
        manager = engine::GameObject::Create(objectName)->AddComponent<Tarvo::TarvoManager>();
        for (auto* module : modules) manager->modules.emplace_back(module);
    }
    return manager;
}

}  // namespace sdk_test
