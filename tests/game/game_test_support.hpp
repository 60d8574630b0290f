// Shared fixture of the game's screen tests: a fresh application with the game's content,
// and the driver's view of the screens (inspector calls and fields, the store).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/inspector.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "game/game_setup.hpp"

class GameTest : public ::testing::Test {
protected:
    explicit GameTest(engine::ApplicationOptions options = {}) : app_(std::move(options)) { RegisterGameContent(); }

    // The game's own start: the first screen, its frame, then the main menu's first frame.
    void StartGameToMainMenu() {
        app_.world().LoadSceneNow("Video");
        app_.Frames(3);
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
    }
    void LoadNow(const std::string& scene) {
        app_.world().LoadSceneNow(scene);
        app_.Frames(1);  // the screen's start
    }
    // A scene change requested by a screen lands at the end of the frame; the next frame starts it.
    void FinishSceneChange() { app_.Frames(2); }

    void Call(const std::string& type, const std::string& operation,
              const std::optional<std::string>& argument = std::nullopt) {
        ASSERT_EQ(engine::Inspector::Call(type, operation, argument), engine::Inspector::CallResult::Ok)
            << type << "." << operation;
    }
    static std::string Field(const std::string& type, const std::string& field) {
        return engine::Inspector::Read(type, field).value_or("<no such field>");
    }
    static int Pref(const std::string& key) { return engine::PlayerPrefs::GetInt(key); }

    engine::testing::TestApp app_;
};
