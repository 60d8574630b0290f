#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/android/native_library.hpp"

namespace {

namespace java = engine::java;
using platform::android::NativeLibrary;

// What the library told the dialog's listener, and whether it ever did so on the main thread.
class Answers {
public:
    void Heard(std::string name) {
        std::lock_guard lock(lock_);
        names_.push_back(std::move(name));
        if (std::this_thread::get_id() == main_) onMainThread_ = true;
    }
    std::vector<std::string> Names() {
        NativeLibrary::WaitUntilIdle();
        std::lock_guard lock(lock_);
        return names_;
    }
    bool onMainThread() {
        std::lock_guard lock(lock_);
        return onMainThread_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> names_;
    bool onMainThread_ = false;
    const std::thread::id main_ = std::this_thread::get_id();
};

class Listener final : public java::Proxy {
public:
    explicit Listener(Answers& answers) : Proxy(platform::android::kDialogListener) {
        Implement("OnButtonClicked", [&answers](const java::Arguments& arguments) {
            answers.Heard(arguments.at(0).AsString());
            return java::Value();
        });
    }
};

class NativeDialogTest : public ::testing::Test {
protected:
    NativeDialogTest() {
        platform::android::InstallNativeLibrary();
        events_ = engine::ui::MakeEventSystem();
    }
    void ShowDialog(const std::string& message, const std::string& yes, const std::string& no) {
        java::JavaClass(platform::android::kDialogBoxClass)
            .CallStatic("ShowDialogBox", std::make_shared<Listener>(answers_), message, yes, no);
    }
    // The cards on screen, oldest first.
    static std::vector<engine::GameObject*> Cards() {
        std::vector<engine::GameObject*> cards;
        for (auto* root : engine::World::Current().Roots())
            if (root->name() == "NativeDialog" && !root->IsDestroying()) cards.push_back(root);
        return cards;
    }
    static engine::Button* ButtonOf(engine::GameObject* card, const char* name) {
        return card->FindInChildren(name)->GetComponent<engine::Button>();
    }

    engine::testing::TestApp app_{engine::testing::OnDevice("android-phone")};
    engine::EventSystem* events_ = nullptr;
    Answers answers_;
};

TEST_F(NativeDialogTest, TheDialogIsDrawnOverTheGameWhichRunsOnUntilThePlayerAnswers) {
    ShowDialog("Rate us?", "Rate", "Later");
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->FindInChildren("Message")->GetComponent<engine::Text>()->text, "Rate us?");
    auto* rate = ButtonOf(cards[0], "Yes");
    EXPECT_EQ(rate->gameObject()->GetComponentInChildren<engine::Text>()->text, "Rate");
    EXPECT_EQ(events_->currentSelectedGameObject(), rate->gameObject());

    const auto frameBefore = engine::Time::frameCount();
    app_.Frames(30);
    EXPECT_EQ(engine::Time::frameCount(), frameBefore + 30);
    EXPECT_TRUE(answers_.Names().empty());

    rate->Press();
    EXPECT_EQ(answers_.Names(), std::vector<std::string>{"Rate"});
    EXPECT_FALSE(answers_.onMainThread());
    app_.Frames(1);
    EXPECT_TRUE(Cards().empty());
    EXPECT_FALSE(NativeLibrary::PressDialogButton("Rate"));
}

TEST_F(NativeDialogTest, TheFrontDialogTakesPressesByNameAndTheBackKeyAnswersNo) {
    ShowDialog("First?", "Yes", "No");
    ShowDialog("Second?", "Sure", "Nope");
    EXPECT_FALSE(NativeLibrary::PressDialogButton("Yes"));  // not a button of the dialog in front
    EXPECT_TRUE(NativeLibrary::PressDialogButton("Sure"));
    app_.Frames(1);
    ASSERT_EQ(Cards().size(), 1u);

    engine::Input::QueueKeyPress(engine::KeyCode::Escape);
    app_.Frames(2);
    EXPECT_EQ(answers_.Names(), (std::vector<std::string>{"Sure", "No"}));
    EXPECT_TRUE(Cards().empty());
}

// A tester writes the names as DialogBox.Show took them: quoted when they hold spaces or are empty.
TEST_F(NativeDialogTest, TheInspectorsPressTakesNamesQuotedOrBare) {
    using engine::Inspector;
    platform::android::RegisterWithInspector(*events_);
    const auto press = [](const std::string& argument) {
        return Inspector::Call("NativeLibrary", "PressDialogButton", argument);
    };
    ShowDialog("Rate?", "Not now", "");
    EXPECT_EQ(press("\"Not now\""), Inspector::CallResult::Ok);
    app_.Frames(1);
    ShowDialog("Rate?", "Not now", "");
    EXPECT_EQ(press("\"\""), Inspector::CallResult::Ok);
    app_.Frames(1);
    ShowDialog("Rate?", "Not now", "");
    EXPECT_EQ(press("Not now"), Inspector::CallResult::Ok);
    app_.Frames(1);
    EXPECT_EQ(answers_.Names(), (std::vector<std::string>{"Not now", "", "Not now"}));
    EXPECT_THROW(press("Not now"), std::invalid_argument);  // no dialog left
}

}  // namespace
