#include "engine/driver/driver.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/text.hpp"

namespace {

using engine::Driver;
using engine::GameObject;
using engine::Inspector;
using engine::testing::TestApp;

// A screen component publishing operations and fields by name, as the game's screens do.
class Counter : public engine::Behaviour {
    ENGINE_COMPONENT("Counter")
public:
    int total = 0;
    int returns = 0;
    int held = 0;  // frames Return was down
    float ratio = 0.5f;
    bool ready = true;
    std::string name = "counter";
    engine::Text* label = nullptr;
    GameObject* panel = nullptr;

protected:
    void Awake() override {
        label = GameObject::Create("Label", gameObject())->AddComponent<engine::Text>();
        label->text = "Coins: 0";
        panel = GameObject::Create("Panel", gameObject());
        // Fields are registered by address and read when asked for, so a print shows the value of
        // that moment. Label and Panel are addresses of pointers: the first prints the text of the
        // label, the second whether the object is active. Frame has no variable behind it and is
        // computed on each read.
        Inspector::Register(*this)
            .OperationInt("Add", [this](int n) { total += n; })
            .Operation("HidePanel", [this] { panel->SetActive(false); })
            .Operation("Explode", [] { throw std::runtime_error("kaboom"); })
            .Operation("Refuse", [] { engine::Debug::LogError("level 26 does not exist"); })
            .OperationString("Rename", [this](const std::string& text) { name = text; })
            .Field("Total", &total)
            .Field("Returns", &returns)
            .Field("Held", &held)
            .Field("Ratio", &ratio)
            .Field("Ready", &ready)
            .Field("Name", &name)
            .Field("Label", &label)
            .Field("Panel", &panel)
            .Field("Frame", [] { return std::to_string(engine::Time::frameCount()); });
    }
    void Update() override {
        // GetKeyDown is true only in the frame the key goes down, GetKey in every frame it stays
        // down, so one press held for three frames adds 1 to returns and 3 to held.
        if (engine::Input::GetKeyDown(engine::KeyCode::Return)) ++returns;
        if (engine::Input::GetKey(engine::KeyCode::Return)) ++held;
    }
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::RegisterScene(
            "Menu", [this] { counter = GameObject::Create("Counter")->AddComponent<Counter>(); });
        app.world().LoadSceneNow("Menu");
    }
    int Run(const std::string& script, bool strict = false) {
        std::istringstream in(script);
        out.str({});
        errors.str({});
        Driver driver(app.app(), out, errors);
        driver.SetStrict(strict);
        driver.AddStep("shout", [this](const std::vector<std::string>& words, std::string& error) {
            if (words.empty()) return error = "shout what?", false;
            out << "SHOUT " << words[0] << "\n";
            return true;
        });
        return driver.Run(in, "play.txt");
    }

    TestApp app;
    // Not owned: it points into the scene and is dangling once that object has been destroyed.
    Counter* counter = nullptr;
    std::ostringstream out, errors;
};

TEST_F(DriverTest, AScriptPlaysStepsAndPrintsFieldsScenesAndTheStore) {
    // The script covers the plain steps in one pass. An argument is the rest of the line, so the
    // two spaces in "Big  Boss" survive, and pref-string without a value stores an empty string. A
    // bare key step runs no frame itself; the press shows in the frames 1 that follows.
    const int status = Run(R"(# a play-through
frames 2
call Counter.Add 3
call Counter.Add 4   # trailing comments are ignored
print Counter.Total
call Counter.Rename Big  Boss
print Counter.Name
print Counter.Label
print Counter.Ratio
print Counter.Ready
call Counter.HidePanel
print Counter.Panel
key Return
frames 1
print Counter.Returns
seconds 0.5
print Counter.Frame
shout hello
scene
expect-scene Menu
pref-int A 5
pref-float B 1.5
pref-string C x
pref-string D
prefs
pref-delete D
prefs
quit
frames 100
print Counter.Frame
)");
    EXPECT_EQ(status, 0) << errors.str();
    EXPECT_EQ(out.str(), R"(Counter.Total = 7
Counter.Name = Big  Boss
Counter.Label = Coins: 0
Counter.Ratio = 0.5
Counter.Ready = true
Counter.Panel = inactive
Counter.Returns = 1
Counter.Frame = 33
SHOUT hello
scene = Menu
{"A":{"int":5},"B":{"float":1.5},"C":{"string":"x"},"D":{"string":""}}
{"A":{"int":5},"B":{"float":1.5},"C":{"string":"x"}}
)");
    EXPECT_TRUE(app.app().QuitRequested());
    // 2 frames, then 1, then 30 for the half second make 33; the key step adds none and the 100
    // after quit never start.
    EXPECT_EQ(engine::Time::frameCount(), 33);  // nothing ran after quit
    EXPECT_EQ(errors.str(), "");
}

TEST_F(DriverTest, TheFirstFailingStepEndsTheRunWithItsLineNumber) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"frames 1\nbogus\n", "play.txt:2: unknown step 'bogus'"},
        {"frames\n", "play.txt:1: 'frames' expects: frames N"},
        {"frames -1\n", "play.txt:1: frames: not a count: -1"},
        {"seconds soon\n", "play.txt:1: seconds: not a duration: soon"},
        {"seconds inf\n", "play.txt:1: seconds: not a duration: inf"},
        {"call Nobody.Do\n", "play.txt:1: no live component of type Nobody"},
        {"call CounterAdd\n", "play.txt:1: call: expected Type.Operation: CounterAdd"},
        {"call Counter.Fly\n", "play.txt:1: unknown operation Counter.Fly"},
        {"call Counter.Add\n", "play.txt:1: Counter.Add needs an argument"},
        {"call Counter.Add three\n", "play.txt:1: Counter.Add needs an integer argument, not three"},
        {"call Counter.Explode\n", "play.txt:1: Counter.Explode failed: kaboom"},
        {"call Counter.HidePanel extra\n", "play.txt:1: Counter.HidePanel takes no argument"},
        {"frames 5184001\n", "play.txt:1: frames: 5184001 is more than a day of game time"},
        {"seconds nan\n", "play.txt:1: seconds: not a duration: nan"},
        {"seconds 86400.5\n", "play.txt:1: seconds: 86400.5 is more than a day"},
        {"bogus\x01\xff\n", "play.txt:1: unknown step 'bogus\\x01\\xFF'"},
        {"print Counter.Nope\n", "play.txt:1: unknown field Counter.Nope"},
        {"print Nobody.Total\n", "play.txt:1: no live component of type Nobody"},
        {"key Banana\n", "play.txt:1: unknown key Banana"},
        {"\n# only a comment\nexpect-scene Level1\n", "play.txt:3: expected scene Level1 but Menu is active"},
        {"pref-int A 99999999999\n", "play.txt:1: pref-int: not a 32-bit integer: 99999999999"},
        {"pref-float B abc\n", "play.txt:1: pref-float: not a number: abc"},
        {"pref-delete\n", "play.txt:1: 'pref-delete' expects: pref-delete KEY"},
        {"shout\n", "play.txt:1: shout what?"},
        {"quit now\n", "play.txt:1: 'quit' expects: quit"},
        {"frames 1\nexpect Counter.Total 8\n", "play.txt:2: expected Counter.Total = 8 but it is 0"},
        {"expect Counter.Total\n", "play.txt:1: 'expect' expects: expect Type.Field VALUE"},
        {"expect Counter.Nope 1\n", "play.txt:1: unknown field Counter.Nope"},
        {"expect CounterTotal 1\n", "play.txt:1: expect: expected Type.Field: CounterTotal"},
        {"pref-int A 5\nexpect-pref A 5.0\n", R"(play.txt:2: expected pref A = 5.0 but it is {"int":5})"},
        {"pref-float F 1.5\nexpect-pref F 1.25\n", R"(play.txt:2: expected pref F = 1.25 but it is {"float":1.5})"},
        {"pref-string S 5 \nexpect-pref S 5 x\n", R"(play.txt:2: expected pref S = 5 x but it is {"string":"5"})"},
        {"expect-pref Missing 1\n", "play.txt:1: expected pref Missing = 1 but there is no such key"},
        {"expect-pref A\n", "play.txt:1: 'expect-pref' expects: expect-pref KEY VALUE"},
        {"key Return 0\n", "play.txt:1: key: not a count of frames: 0"},
        {"key Return 5184001\n", "play.txt:1: key: 5184001 frames is more than a day of game time"},
        {"key Return 2 3\n", "play.txt:1: 'key' expects: key NAME [FRAMES]"},
        {"expect-log\n", "play.txt:1: 'expect-log' expects: expect-log TEXT"},
        {"expect-log never written\n", "play.txt:1: no log line since the run started holds \"never written\""},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.script);
        counter->total = 0;
        EXPECT_EQ(Run(std::string(bad.script) + "call Counter.Add 1\n"), 1);
        EXPECT_EQ(errors.str(), std::string(bad.error) + "\n");
        EXPECT_EQ(counter->total, 0) << "a line after the failure ran";
    }
    EXPECT_TRUE(app.LogContains("kaboom"));  // the failing operation is logged as an exception

    // A huge or binary token is cut short in the message, and a NUL byte is no text.
    EXPECT_EQ(Run("pref-int A " + std::string(1'000'000, '7') + "\n"), 1);
    EXPECT_EQ(errors.str(),
              "play.txt:1: pref-int: not a 32-bit integer: " + std::string(60, '7') + "... (1000000 bytes)\n");
    EXPECT_EQ(Run(std::string("frames 1\nfra\0mes 1\n", 19)), 1);
    EXPECT_EQ(errors.str(), "play.txt:2: not a text script (it holds a NUL byte)\n");
}

// A refusal is the operation's own answer, logged; only a strict run holds it against the step.
TEST_F(DriverTest, ACallWhoseOperationLogsAnErrorGoesOnUnlessTheRunIsStrict) {
    EXPECT_EQ(Run("call Counter.Refuse\ncall Counter.Add 1\n"), 0) << errors.str();
    EXPECT_EQ(counter->total, 1);
    EXPECT_EQ(Run("call Counter.Refuse\ncall Counter.Add 1\n", true), 1);
    EXPECT_EQ(errors.str(), "play.txt:1: Counter.Refuse logged an error\n");
    EXPECT_EQ(counter->total, 1);
}

// Each of the two log steps looks at what was written since the previous step of its own kind.
TEST_F(DriverTest, LogExpectationsReadTheLogSinceThePreviousStepOfTheirKind) {
    EXPECT_EQ(Run(R"(call Counter.Refuse
expect-log level 26 does not exist
expect-log "Error: level 26"
)"),
              1);
    EXPECT_EQ(errors.str(), "play.txt:3: no log line since the previous expect-log holds \"Error: level 26\"\n");

    EXPECT_EQ(Run(R"(expect-no-log level 26
call Counter.Refuse
expect-log "Error: level 26 does not"
expect-no-log kaboom
call Counter.Refuse
expect-no-log level 26
)"),
              1);
    EXPECT_EQ(errors.str(), "play.txt:6: a log line holds \"level 26\": Error: level 26 does not exist\n");

    // Lines of other threads count; those written before the driver was made do not.
    engine::Debug::Log("before the driver");
    Driver driver(app.app(), out, errors);
    std::thread([] { engine::Debug::LogWarning("from a thread"); }).join();
    std::istringstream script("expect-log Warning: from a thread\nexpect-no-log before the driver\n");
    errors.str({});
    EXPECT_EQ(driver.Run(script, "log.txt"), 0) << errors.str();
}

TEST_F(DriverTest, ExpectStepsPassOnEqualValuesAndAKeyIsHeldForItsFrames) {
    // With a count, key runs the frames itself: 3 here, then 2, then 2 after the bare key, which
    // makes the 7 at the end. The bare key is down for just the first of its two frames, so Held
    // goes from 3 to 4. A stored nan must match an expected nan, although the two never compare
    // equal in C++.
    const int status = Run(R"(call Counter.Rename Big  Boss
expect Counter.Name Big  Boss
expect Counter.Ratio 0.5
pref-int A -7
pref-float B 0.1
pref-float N nan
pref-string C two  words
expect-pref A -7
expect-pref B 0.1
expect-pref N nan
expect-pref C two  words
key Return 3
expect Counter.Held 3
frames 2
expect Counter.Held 3
expect Counter.Returns 1
key Return
frames 2
expect Counter.Held 4
expect Counter.Frame 7
)");
    EXPECT_EQ(status, 0) << errors.str();
    EXPECT_EQ(out.str(), "") << "expect steps print nothing";
}

TEST_F(DriverTest, AHashStartsACommentOnlyAtTheStartOrAfterWhitespace) {
    // In "2#3" the hash has no space before it, so the whole token reaches Add and is refused as
    // an integer. That makes the status 1, and the call stands last so that the three lines before
    // it have already taken effect.
    EXPECT_EQ(Run("pref-string S a#b\npref-string T two words # a note\n# pref-int X 1\ncall Counter.Add 2#3\n"), 1);
    EXPECT_EQ(engine::PlayerPrefs::GetString("S"), "a#b");
    EXPECT_EQ(engine::PlayerPrefs::GetString("T"), "two words");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("X"));
    EXPECT_EQ(errors.str(), "play.txt:4: Counter.Add needs an integer argument, not 2#3\n");
}

TEST_F(DriverTest, BytesThatAreNotUtf8AndFloatsThatAreNotNumbersPrintAsValidJson) {
    // The script mixes two kinds of value that JSON can't hold: bytes that are not UTF-8, in a
    // value and in a key, and floats that are not finite.
    EXPECT_EQ(Run("pref-string S \xff\xfe ok\npref-int K\xc3 1\npref-float N nan\npref-float I inf\n"
                  "pref-float J -inf\nprefs\n"),
              0);
    EXPECT_EQ(engine::PlayerPrefs::GetString("S"), "\xff\xfe ok") << "the store keeps the bytes";
    const std::string printed = out.str();
    // Checked before parsing, because parse throws on invalid text and would hide what was
    // printed.
    ASSERT_TRUE(nlohmann::json::accept(printed)) << printed;
    const auto json = nlohmann::json::parse(printed);
    // Each bad byte becomes one replacement character, U+FFFD, which is EF BF BD in UTF-8: two for
    // the value, one for the lone lead byte in the key.
    EXPECT_EQ(json["S"]["string"], "\xEF\xBF\xBD\xEF\xBF\xBD ok");
    EXPECT_EQ(json["K\xEF\xBF\xBD"]["int"], 1);
    // JSON has no number for NaN or the infinities, so they are written as strings under the same
    // float tag.
    EXPECT_EQ(json["N"]["float"], "NaN");
    EXPECT_EQ(json["I"]["float"], "Infinity");
    EXPECT_EQ(json["J"]["float"], "-Infinity");
}

TEST_F(DriverTest, CallsGoToTheFirstLiveComponentOfTheType) {
    auto* second = GameObject::Create("Second")->AddComponent<Counter>();
    EXPECT_EQ(Inspector::Call("Counter", "Add", "2"), Inspector::CallResult::Ok);
    EXPECT_EQ(counter->total, 2);
    EXPECT_EQ(second->total, 0);
    // The frame below completes the destruction and takes the component out of the Inspector. From
    // then on counter must not be used, and calls by type name reach second.
    GameObject::Destroy(counter->gameObject());
    app.Frames(1);
    EXPECT_EQ(Inspector::Call("Counter", "Add", "5"), Inspector::CallResult::Ok);
    EXPECT_EQ(second->total, 5);
    EXPECT_EQ(Inspector::Read("Counter", "Total"), "5");
    GameObject::Destroy(second->gameObject());
    app.Frames(1);
    EXPECT_FALSE(Inspector::HasType("Counter"));
    EXPECT_EQ(Inspector::Call("Counter", "Add", "5"), Inspector::CallResult::UnknownType);
    // nullopt means that there was nothing to read, which an empty string could not tell apart
    // from an empty field.
    EXPECT_EQ(Inspector::Read("Counter", "Total"), std::nullopt);
}

TEST_F(DriverTest, AComponentMayPublishUnderAnotherTypeName) {
    int coins = 12;
    // This adds a second name for a component already published as Counter. The field lives
    // outside the component, as only its address is needed.
    Inspector::Register(*counter, "Wallet").Field("Coins", &coins);
    EXPECT_EQ(Inspector::Read("Wallet", "Coins"), "12");
    coins = 13;  // read through the address: later assignments show
    EXPECT_EQ(Inspector::Read("Wallet", "Coins"), "13");
}

TEST_F(DriverTest, StoreValuesPrintAsTaggedJson) {
    engine::PlayerPrefs::SetFloat("Whole", 2.0f);
    engine::PlayerPrefs::SetFloat("Small", 1e-7f);
    engine::PlayerPrefs::SetString("Quote", "say \"hi\"\n");
    // Written as a subtraction because 2147483648 doesn't fit in an int, so negating that literal
    // would give a wider type.
    engine::PlayerPrefs::SetInt("Min", -2147483647 - 1);
    // Keys come out in alphabetical order, not in the order they were set. A whole float keeps its
    // ".0", so it can't be taken for an int, and 1e-7f prints in its short float form without the
    // extra digits it would show as a double.
    EXPECT_EQ(Driver::PreferencesAsJson(),
              R"({"Min":{"int":-2147483648},"Quote":{"string":"say \"hi\"\n"},"Small":{"float":1e-07},)"
              R"("Whole":{"float":2.0}})");
    EXPECT_TRUE(nlohmann::json::accept(Driver::PreferencesAsJson()));
}

}  // namespace
