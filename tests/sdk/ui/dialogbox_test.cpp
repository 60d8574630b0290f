#include "sdk/ui/dialogbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_builder.hpp"
#include "tests/engine/engine_test_support.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using Tarvo::Core::UI::Dialogbox;
using Option = Dialogbox::Option;
using Answers = std::vector<Option>;
namespace ui = engine::ui;

class DialogboxTest : public ::testing::Test {
protected:
    explicit DialogboxTest(engine::ApplicationOptions options = {}) : app_(std::move(options)) {
        manager_ = sdk_test::PlaceManager({});
        events_ = ui::MakeEventSystem();
    }

    // A dialog whose answers land in `answers`.
    static void Show(Answers& answers, const std::string& message = "Quit?",
                     const std::string& resource = Dialogbox::kDefaultTemplate) {
        Dialogbox::Show(
            message, "Yes", "No", [&answers](Option answer) { answers.push_back(answer); }, resource);
    }
    // The dialogs on screen, oldest first.
    std::vector<Dialogbox*> Dialogs() const {
        std::vector<Dialogbox*> found;
        for (auto* child : manager_->gameObject()->children())
            if (auto* dialog = child->GetComponent<Dialogbox>(); dialog && !child->IsDestroying())
                found.push_back(dialog);
        return found;
    }
    Dialogbox& Only() {
        const auto dialogs = Dialogs();
        EXPECT_EQ(dialogs.size(), 1u);
        return *dialogs.at(0);
    }
    static std::size_t Errors() { return enginetest::LinesOf(engine::LogLevel::Error).size(); }
    engine::GameObject* Selected() const { return events_->currentSelectedGameObject(); }
    void PressEscape() {
        engine::Input::QueueKeyPress(engine::KeyCode::Escape);
        app_.Frames(1);
    }

    engine::testing::TestApp app_;
    Tarvo::TarvoManager* manager_ = nullptr;
    engine::EventSystem* events_ = nullptr;
};

TEST_F(DialogboxTest, OkAnswersOnceAndTheDialogGoesTheFrameAfter) {
    Answers answers;
    Show(answers);
    auto& dialog = Only();
    EXPECT_EQ(dialog.gameObject()->name(), "Dialogbox(Clone)");
    EXPECT_EQ(dialog.gameObject()->parent(), manager_->gameObject());
    EXPECT_EQ(dialog.message->text, "Quit?");
    EXPECT_EQ(dialog.ok->text, "Yes");
    EXPECT_EQ(dialog.cancel->text, "No");
    EXPECT_EQ(Dialogbox::OpenCount(), 1);
    EXPECT_EQ(Dialogbox::LastAnswer(), Option::NONE);

    app_.Frames(1);
    dialog.btnOk->Press();
    dialog.btnCancel->Press();  // the first answer stands
    app_.Frames(1);
    EXPECT_EQ(answers, Answers{Option::OK});
    EXPECT_EQ(Dialogbox::LastAnswer(), Option::OK);
    EXPECT_EQ(Dialogbox::OpenCount(), 1);

    app_.Frames(1);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(Dialogbox::OpenCount(), 0);
    PressEscape();
    app_.Frames(2);
    EXPECT_EQ(answers, Answers{Option::OK});
}

TEST_F(DialogboxTest, TheBackKeyAnswersCancelOnceAndReachesNothingUnderTheDialog) {
    auto* settings = ui::MakeCanvas("Settings");
    ui::MakeButton(settings, "Close", ui::kCenter, {0, 0}, {100, 50}, "Close", {1, 1, 1, 1}, nullptr);
    int settingsBacks = 0;
    settings->AddComponent<engine::ModalPanel>()->onBack = [&settingsBacks] { ++settingsBacks; };
    Answers answers;
    Show(answers);
    app_.Frames(1);

    PressEscape();
    EXPECT_EQ(answers, Answers{Option::CANCEL});
    PressEscape();  // the answered dialog is still up for this frame and keeps the key
    app_.Frames(2);
    EXPECT_EQ(answers, Answers{Option::CANCEL});
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(settingsBacks, 0);

    PressEscape();
    EXPECT_EQ(settingsBacks, 1);
}

TEST_F(DialogboxTest, ATemplateWithoutLabelsOrCarryingTheComponentStillAsksAndAnswers) {
    engine::Resources::RegisterTemplate("Bare", [](engine::GameObject& root) {
        root.AddComponent<Dialogbox>();
        auto* panel = ui::MakeStretched(&root, "panel");
        ui::MakeLabel(panel, "message", ui::kCenter, {0, 0}, {600, 100}, "", 30);
        for (const char* name : {"ok", "cancel"})
            ui::MakeImage(panel, name, ui::kCenter, {0, 0}, {200, 80}, {1, 1, 1, 1})
                ->gameObject()
                ->AddComponent<engine::Button>();
    });
    const auto errorsBefore = Errors();
    Answers answers;
    Show(answers, "Leave?", "Bare");
    auto& dialog = Only();
    EXPECT_EQ(dialog.gameObject()->name(), "Bare(Clone)");
    EXPECT_EQ(dialog.gameObject()->components().size(), 2u);  // its own Dialogbox and the modal panel
    EXPECT_EQ(dialog.message->text, "Leave?");
    EXPECT_FALSE(dialog.ok);
    EXPECT_FALSE(dialog.cancel);

    dialog.btnCancel->Press();
    app_.Frames(2);
    EXPECT_EQ(answers, Answers{Option::CANCEL});
    EXPECT_EQ(Errors(), errorsBefore);
}

TEST_F(DialogboxTest, AResourceThatIsNoScreenTemplateFallsBackToTheDefault) {
    auto dot = std::make_shared<engine::Texture>();
    dot->name = "dot";
    dot->width = dot->height = 1;
    dot->pixels = {0xffffffffu};
    engine::Resources::RegisterTexture(dot);
    for (const char* resource : {"NoSuchTemplate", "dot"}) {
        SCOPED_TRACE(resource);
        Answers answers;
        Show(answers, "Quit?", resource);
        auto& dialog = Only();
        EXPECT_EQ(dialog.gameObject()->name(), "Dialogbox(Clone)");
        EXPECT_TRUE(app_.LogContains(std::string("Dialogbox >> no screen template \"") + resource +
                                     "\": the default \"Dialogbox\" is used"));
        dialog.btnOk->Press();
        app_.Frames(2);
        EXPECT_EQ(answers, Answers{Option::OK});
    }
}

TEST_F(DialogboxTest, FocusStaysOnTheDialogsButtonsAndGoesBackWhenItCloses) {
    auto* play =
        ui::MakeButton(ui::MakeCanvas("Menu"), "Play", ui::kCenter, {0, 0}, {100, 50}, "Play", {1, 1, 1, 1}, nullptr);
    events_->SetSelectedGameObject(play->gameObject());
    Answers answers;
    Show(answers);
    auto& dialog = Only();
    EXPECT_EQ(Selected(), dialog.btnOk->gameObject());

    events_->SetSelectedGameObject(play->gameObject());
    app_.Frames(1);
    EXPECT_EQ(Selected(), dialog.btnOk->gameObject());
    events_->SetSelectedGameObject(dialog.btnCancel->gameObject());
    app_.Frames(1);
    EXPECT_EQ(Selected(), dialog.btnCancel->gameObject());

    dialog.btnCancel->Press();
    app_.Frames(2);
    EXPECT_EQ(Selected(), play->gameObject());
}

TEST_F(DialogboxTest, OnlyTheNewestOfSeveralDialogsTakesFocusAndTheBackKey) {
    Answers first, second;
    Show(first, "First?");
    Show(second, "Second?");
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1]->message->text, "Second?");
    app_.Frames(3);
    EXPECT_EQ(Selected(), dialogs[1]->btnOk->gameObject());

    PressEscape();
    app_.Frames(1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, Answers{Option::CANCEL});
    EXPECT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Selected(), dialogs[0]->btnOk->gameObject());

    PressEscape();
    app_.Frames(1);
    EXPECT_EQ(first, Answers{Option::CANCEL});
    EXPECT_EQ(second, Answers{Option::CANCEL});
}

TEST_F(DialogboxTest, ADialogDestroyedBeforeItIsAnsweredAnswersCancelOnce) {
    Answers destroyed, withItsManager;
    Show(destroyed);
    app_.Frames(1);
    engine::GameObject::Destroy(Only().gameObject());
    app_.Frames(3);
    EXPECT_EQ(destroyed, Answers{Option::CANCEL});

    // Its manager going takes the dialog and its routine along; the caller still hears.
    Show(withItsManager);
    app_.Frames(1);
    engine::GameObject::Destroy(manager_->gameObject());
    app_.Frames(3);
    EXPECT_EQ(withItsManager, Answers{Option::CANCEL});
    EXPECT_EQ(destroyed, Answers{Option::CANCEL});
    EXPECT_EQ(Dialogbox::OpenCount(), 0);

    Answers withoutManager;
    Show(withoutManager);
    app_.Frames(1);
    EXPECT_EQ(withoutManager, Answers{Option::CANCEL});
}

TEST_F(DialogboxTest, ADialogThatAsksAgainOnCancelLetsTheGameShutDown) {
    // Static: the callback is still called while the fixture's application shuts down.
    static int asked;
    asked = 0;
    static const std::function<void(Option)> askAgain = [](Option) {
        ++asked;
        Dialogbox::Show("Accept?", "Yes", "No", askAgain, Dialogbox::kDefaultTemplate);
    };
    Dialogbox::Show("Accept?", "Yes", "No", askAgain, Dialogbox::kDefaultTemplate);
    PressEscape();
    app_.Frames(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Dialogbox::OpenCount(), 1);
    // The fixture's application now shuts down with the dialog open: its destruction answers
    // CANCEL once more, and the question asked again finds no host and goes unanswered.
}

TEST_F(DialogboxTest, AMissingCallbackIsRefusedAndAThrowingOneStillLetsTheDialogGo) {
    const auto errorsBefore = Errors();
    Dialogbox::Show("Quit?", "OK", "Cancel", nullptr, Dialogbox::kDefaultTemplate);
    sdk_test::RunOnHost(Dialogbox::ShowAsync("Quit?", "OK", "Cancel", nullptr, std::nullopt));
    EXPECT_EQ(Dialogbox::OpenCount(), 0);
    EXPECT_EQ(Errors(), errorsBefore + 2);
    EXPECT_TRUE(app_.LogContains("Dialogbox >> Show needs an onOptionSelected callback: no dialog is shown"));

    Dialogbox::Show(
        "Quit?", "OK", "Cancel", [](Option) { throw std::runtime_error("the game's handler broke"); }, "Dialogbox");
    Only().btnOk->Press();
    app_.Frames(2);
    EXPECT_TRUE(app_.LogContains("Dialogbox >> the answer's callback failed"));
    EXPECT_TRUE(app_.LogContains("the game's handler broke"));
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(DialogboxTest, ACallerWaitsForTheAnswerInsideItsOwnRoutine) {
    std::vector<std::string> steps;
    auto caller = [](std::vector<std::string>& steps) -> engine::Routine {
        co_yield Dialogbox::ShowAsync(
            "Buy?", "Buy", "Later",
            [&steps](Option answer) { steps.push_back("answered " + std::string(Name(answer))); }, std::nullopt);
        steps.push_back("caller goes on");
    };
    sdk_test::RunOnHost(caller(steps));
    EXPECT_EQ(Only().ok->text, "Buy");
    app_.Frames(2);
    EXPECT_TRUE(steps.empty());
    Only().btnOk->Press();
    app_.Frames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"answered OK", "caller goes on"}));
    EXPECT_EQ(Dialogbox::OpenCount(), 0);
}

TEST_F(DialogboxTest, TheInspectorShowsADialogAndReadsItsAnswer) {
    using engine::Inspector;
    ASSERT_EQ(Inspector::Call("Dialogbox", "Show", std::string(R"("Quit the game?" Stay Leave)")),
              Inspector::CallResult::Ok);
    auto& dialog = Only();
    EXPECT_EQ(dialog.message->text, "Quit the game?");
    EXPECT_EQ(dialog.ok->text, "Stay");
    EXPECT_EQ(dialog.cancel->text, "Leave");
    EXPECT_EQ(Inspector::Read("Dialogbox", "Open"), "1");
    EXPECT_EQ(Inspector::Read("Dialogbox", "LastAnswer"), "NONE");
    dialog.btnCancel->Press();
    app_.Frames(2);
    EXPECT_EQ(Inspector::Read("Dialogbox", "LastAnswer"), "CANCEL");
    EXPECT_EQ(Inspector::Read("Dialogbox", "Open"), "0");

    for (const char* wrong : {"", "Quit? Yes", "a b c d e", R"("unclosed Yes No)"}) {
        SCOPED_TRACE(wrong);
        EXPECT_THROW(Inspector::Call("Dialogbox", "Show", std::string(wrong)), std::invalid_argument);
    }
}

class DialogboxWithoutTemplateTest : public DialogboxTest {
protected:
    DialogboxWithoutTemplateTest() : DialogboxTest(EmptyAssets()) {}
    static engine::ApplicationOptions EmptyAssets() {
        static const engine::testing::TempDirectory folder;
        engine::ApplicationOptions options;
        options.assetsDirectory = folder.path();
        return options;
    }
};

TEST_F(DialogboxWithoutTemplateTest, NoTemplateLogsAnErrorAndAnswersCancelOnTheNextFrame) {
    Answers answers;
    Show(answers);
    EXPECT_TRUE(answers.empty());
    app_.Frames(1);
    EXPECT_EQ(answers, Answers{Option::CANCEL});
    EXPECT_TRUE(
        app_.LogContains("Dialogbox >> cannot show the dialog (no screen template \"Dialogbox\" in "
                         "assets/templates/Dialogbox.json): answered CANCEL"));
    EXPECT_EQ(Dialogbox::OpenCount(), 0);

    // A caller that asks again on CANCEL is answered once a frame, never inside its own call.
    int asked = 0;
    std::function<void(Option)> askAgain = [&](Option) {
        ++asked;
        Dialogbox::Show("Accept?", "Yes", "No", askAgain, Dialogbox::kDefaultTemplate);
    };
    Dialogbox::Show("Accept?", "Yes", "No", askAgain, Dialogbox::kDefaultTemplate);
    app_.Frames(3);
    EXPECT_EQ(asked, 3);
}

}  // namespace
