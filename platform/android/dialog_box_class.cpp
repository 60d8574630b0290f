// DialogBox: the native two-button dialog, drawn over the game by NativeDialog.
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/android/library_state.hpp"
#include "platform/android/native_dialog.hpp"

namespace platform::android {
namespace {

namespace ui = engine::ui;

// Over the game and the SDK's screens; an advert's own screen still goes over it.
constexpr int kDialogSortingOrder = std::numeric_limits<short>::max() - 1;
constexpr engine::Color kScrim{0, 0, 0, 0.6f};
constexpr engine::Color kSurface{0.98f, 0.97f, 1, 1};
constexpr engine::Color kOnSurface{0.11f, 0.11f, 0.13f, 1};
constexpr engine::Color kTonal{0.91f, 0.87f, 0.97f, 1};
constexpr engine::Color kPrimary{0.40f, 0.31f, 0.64f, 1};
// How long a tester's press waits for the listener to have heard.
constexpr std::chrono::milliseconds kListenerPatience{5000};

// Main thread only, like the cards themselves.
struct DialogState {
    std::vector<engine::Ref<NativeDialog>> open;  // oldest first
};
DialogState& Dialogs() { return engine::AppState<DialogState>(); }

}  // namespace

NativeDialog* NativeDialog::Open(engine::java::ObjectPtr listener, const std::string& message, const std::string& yes,
                                 const std::string& no) {
    auto* root = ui::MakeCanvas("NativeDialog", {1280, 720}, 0.5f, kDialogSortingOrder);
    engine::GameObject::DontDestroyOnLoad(root);
    auto* dialog = root->AddComponent<NativeDialog>();
    dialog->listener_ = std::move(listener);
    dialog->yes_ = yes;
    dialog->no_ = no;

    ui::MakeImage(root, "Scrim", ui::kCenter, {0, 0}, {0, 0}, kScrim)
        ->gameObject()
        ->GetComponent<engine::RectTransform>()
        ->Stretch();
    auto* card = ui::MakeImage(root, "Card", ui::kCenter, {0, 0}, {720, 320}, kSurface);
    card->cornerRadius = 28;
    ui::MakeLabel(card->gameObject(), "Message", ui::kTop, {0, -110}, {640, 160}, message, 34, kOnSurface,
                  engine::TextAnchor::MiddleLeft);
    const engine::Ref<NativeDialog> self(dialog);
    auto press = [self](const std::string& name) {
        return [self, name] {
            if (self) self->Answer(name);
        };
    };
    // The positive answer sits on the right, as the platform lays it out.
    auto* yesButton = ui::MakeButton(card->gameObject(), "Yes", ui::kBottomRight, {-130, 60}, {200, 72}, yes, kTonal,
                                     press(yes), 30, kPrimary);
    auto* noButton = ui::MakeButton(card->gameObject(), "No", ui::kBottomRight, {-350, 60}, {200, 72}, no, kTonal,
                                    press(no), 30, kPrimary);
    for (auto* button : {yesButton, noButton})
        if (auto* image = button->gameObject()->GetComponent<engine::Image>()) image->cornerRadius = 36;

    auto* modal = root->AddComponent<engine::ModalPanel>();
    modal->firstSelected.Reset(yesButton->gameObject());
    modal->onBack = press(no);
    Dialogs().open.emplace_back(dialog);
    return dialog;
}

NativeDialog* NativeDialog::Front() {
    auto& open = Dialogs().open;
    std::erase_if(open, [](const engine::Ref<NativeDialog>& dialog) { return !dialog || dialog->answered_; });
    return open.empty() ? nullptr : open.back().Get();
}

bool NativeDialog::Press(const std::string& name) {
    if (answered_ || (name != yes_ && name != no_)) return false;
    Answer(name);
    return true;
}

void NativeDialog::Answer(const std::string& name) {
    if (answered_) return;
    answered_ = true;
    CallListenerLater(std::move(listener_), "OnButtonClicked", {name});
    engine::GameObject::Destroy(gameObject());
}

void NativeDialog::OnDestroy() {
    // A card closed without an answer (the game quitting) tells the listener nothing.
    listener_.reset();
}

void RegisterDialogBoxClass() {
    namespace types = engine::java::types;
    auto dialog = std::make_shared<engine::java::ClassDefinition>(kDialogBoxClass);
    RecordedStatic(*dialog, "ShowDialogBox",
                   {types::Object(kDialogListener), types::String(), types::String(), types::String()}, types::Void(),
                   [](const engine::java::Arguments& arguments) {
                       engine::Debug::Log("DialogBox: \"" + arguments[1].AsString() + "\" [" + arguments[2].AsString() +
                                          "] [" + arguments[3].AsString() + "]");
                       // Bridge calls come on the main thread, where engine objects are made.
                       NativeDialog::Open(arguments[0].IsNull() ? nullptr : arguments[0].AsObject(),
                                          arguments[1].AsString(), arguments[2].AsString(), arguments[3].AsString());
                       return engine::java::Value();
                   });
    engine::java::ClassRegistry::Register(std::move(dialog));
}

bool NativeLibrary::PressDialogButton(const std::string& buttonName) {
    auto* dialog = NativeDialog::Front();
    return dialog && dialog->Press(buttonName);
}

void RegisterWithInspector(engine::Component& owner) {
    if (!engine::java::ClassRegistry::IsRegistered(kDialogBoxClass)) return;
    engine::Inspector::Register(owner, "NativeLibrary")
        .OperationString("PressDialogButton", "Presses the button NAME on the native dialog in front",
                         [](const std::string& argument) {
                             // Quoted as DialogBox.Show takes it ("Not now", ""), or the bare rest of the line.
                             const auto words = engine::Inspector::ArgumentWords(argument);
                             const std::string name = words.size() == 1 ? words[0] : argument;
                             auto* dialog = NativeDialog::Front();
                             if (!dialog) throw std::invalid_argument("no native dialog is open");
                             if (!dialog->Press(name))
                                 throw std::invalid_argument("the native dialog in front has no button \"" + name +
                                                             "\" (its buttons: \"" + dialog->yes() + "\", \"" +
                                                             dialog->no() + "\")");
                             // The next step sees what the listener did on the library's thread.
                             if (!Library().thread.WaitUntilIdleFor(kListenerPatience))
                                 engine::Debug::LogWarning("NativeLibrary >> the dialog's listener is still busy");
                         });
}

}  // namespace platform::android
