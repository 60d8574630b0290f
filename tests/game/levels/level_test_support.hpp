// Fixture of the level-flow tests: the game's content in a development build, analytics
// events recorded as the analytics module receives them, and shortcuts into a level.
#pragma once

#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/media/sound_manager.hpp"
#include "engine/prefs/preference_store.hpp"
#include "tests/game/game_test_support.hpp"
#include "tests/sdk/sdk_test_support.hpp"

class LevelFlowTest : public GameTest {
protected:
    LevelFlowTest() : GameTest(Development()) {
        sdk_test::RegisterFakeTypes();
        sdk_test::Calls().clear();
        recordingAnalytics = sdk_test::LoadModule<sdk_test::RecordingAnalytics>("RecordingAnalytics", "Analytics");
        // The persistent sound manager the first screen would have made.
        engine::GameObject* sound = engine::GameObject::Create("SoundManager");
        sound->AddComponent<engine::SoundManager>();
        engine::GameObject::DontDestroyOnLoad(sound);
    }
    static engine::ApplicationOptions Development() {
        engine::ApplicationOptions options;
        options.development = true;
        options.seed = 3;
        return options;
    }

    // Analytics events the game reported, e.g. "GameOver OnLevelFail=5".
    static std::vector<std::string> Events() {
        std::vector<std::string> events;
        const std::string prefix = "Analytics.LogEvent ";
        for (const auto& call : sdk_test::Calls())
            if (call.rfind(prefix, 0) == 0) events.push_back(call.substr(prefix.size()));
        return events;
    }
    // Registered while no manager runs; a started manager's analytics module replaces it.
    sdk_test::RecordingAnalytics* recordingAnalytics = nullptr;
    static int Count(const std::vector<std::string>& items, const std::string& item) {
        return static_cast<int>(std::count(items.begin(), items.end(), item));
    }
    static std::vector<std::string> Sounds() {
        std::vector<std::string> sounds;
        if (auto* sound = engine::SoundManager::Instance())
            for (const auto& cue : sound->History())
                if (cue.action == engine::SoundManager::Cue::Action::PlaySound) sounds.push_back(cue.name);
        return sounds;
    }

    // Straight into a level, as the loading screen would leave it.
    void EnterLevel(int level) {
        engine::PlayerPrefs::SetInt("CurrentLevel", level);
        LoadNow("Level" + std::to_string(level));
    }
    static std::string Scene() { return engine::SceneManager::ActiveSceneName(); }
};
