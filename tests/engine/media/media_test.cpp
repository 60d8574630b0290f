/*
 * Checks the sound manager's record of cues and the playing of tweens by identifier, without any
 * real sound or picture. Both are components, so the tests create them on game objects and step a
 * TestApp's clock. State is read through the static Instance and Tweens calls as well as from the
 * components themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/media/sound_manager.hpp"
#include "engine/media/tween.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using engine::GameObject;
using engine::SoundManager;
using engine::TweenAnimation;
using engine::Tweens;
using engine::testing::TestApp;

TEST(SoundManager, RecordsWhatItIsAskedToPlay) {
    TestApp app;
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    auto* sounds = GameObject::Create("Sound")->AddComponent<SoundManager>();
    GameObject::Create("Second")->AddComponent<SoundManager>();
    EXPECT_EQ(SoundManager::Instance(), sounds);  // the first one stays the instance
    sounds->PlayMusic("Menu");
    sounds->PlaySound("Button_Click");
    sounds->StopMusic("Other");  // not playing: the music goes on
    EXPECT_EQ(sounds->CurrentMusic(), "Menu");
    sounds->StopMusic("Menu");
    EXPECT_EQ(sounds->CurrentMusic(), "");
    // Two plays and two stops: the stop that named other music changed nothing but is still
    // recorded.
    ASSERT_EQ(sounds->History().size(), 4u);
    EXPECT_EQ(sounds->History()[1].action, SoundManager::Cue::Action::PlaySound);
    EXPECT_EQ(sounds->History()[1].name, "Button_Click");
    // The object goes during the next frame. The second manager still exists then, yet it does not
    // take over as the instance.
    GameObject::Destroy(sounds->gameObject());
    app.Frames(1);
    EXPECT_EQ(SoundManager::Instance(), nullptr);
}

// A long session plays sounds for hours: the record keeps the recent past, not all of it.
TEST(SoundManager, TheRecordKeepsTheRecentCuesOnly) {
    TestApp app;
    auto* sounds = GameObject::Create("Sound")->AddComponent<SoundManager>();
    for (int i = 0; i < 10000; ++i) sounds->PlaySound("Hit" + std::to_string(i));
    ASSERT_FALSE(sounds->History().empty());
    EXPECT_LE(sounds->History().size(), 256u);
    EXPECT_EQ(sounds->History().back().name, "Hit9999");
    // The last two entries together show that the newest cues are kept in the order played.
    EXPECT_EQ(sounds->History()[sounds->History().size() - 2].name, "Hit9998");
}

TEST(Tweens, PlayStartsActiveTweensOfTheIdentifierAndAYoYoEndsWhereItBegan) {
    TestApp app;
    // One loop is a way out and a way back, so a tween made here grows to double size in 0.5
    // seconds and needs 0.5 more to return.
    auto makeTween = [](const char* name, const char* id) {
        auto* tween = GameObject::Create(name)->AddComponent<TweenAnimation>();
        tween->id = id;
        tween->duration = 0.5f;
        tween->loops = 1;
        tween->toScale = {2, 2, 2};
        return tween;
    };
    auto* pulse = makeTween("pulse", "Pulse");
    makeTween("hidden", "Pulse")->gameObject()->SetActive(false);
    makeTween("other", "Other");
    app.Frames(1);
    // Only pulse counts: hidden has the same identifier but is inactive, and other has a different
    // one.
    EXPECT_EQ(Tweens::Play("Pulse"), 1);
    EXPECT_EQ(Tweens::Play("Nothing"), 0);
    // The record holds the identifiers asked for, including the one that started nothing.
    EXPECT_EQ(Tweens::PlayedIds(), (std::vector<std::string>{"Pulse", "Nothing"}));

    // Traces the scale: 2 after 0.5 seconds, half way back at 1.5 after 0.75, and finished at
    // 1.05, just past the end at 1.0.
    app.Seconds(0.5);
    EXPECT_NEAR(pulse->gameObject()->transform.localScale.x, 2.0f, 1e-3);
    app.Seconds(0.25);
    EXPECT_NEAR(pulse->gameObject()->transform.localScale.x, 1.5f, 1e-3);
    app.Seconds(0.3);
    EXPECT_FALSE(pulse->playing());
    EXPECT_EQ(pulse->gameObject()->transform.localScale, engine::Vector3::One());
}

}  // namespace
