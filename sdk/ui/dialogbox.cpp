#include "sdk/ui/dialogbox.hpp"

#include <stdexcept>

#include "engine/core/app_state.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"

namespace Tarvo::Core::UI {
namespace {

struct DialogState {
    int open = 0;
    Dialogbox::Option lastAnswer = Dialogbox::Option::NONE;
    engine::Ref<engine::Behaviour> host;
};

DialogState& Shared() { return engine::AppState<DialogState>(); }

// "panel/ok": each step a direct child.
engine::GameObject* FindPath(engine::GameObject& root, std::string_view path) {
    engine::GameObject* at = &root;
    while (at && !path.empty()) {
        const auto slash = path.find('/');
        at = at->FindChild(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
}

void Report(const Dialogbox::OptionCallback& callback, Dialogbox::Option answer) {
    Shared().lastAnswer = answer;
    engine::Guarded([&] { callback(answer); }, "Dialogbox >> the answer's callback failed");
}

// Without a callback nobody would hear the answer: the dialog is refused.
bool RefusedWithoutCallback(const Dialogbox::OptionCallback& callback) {
    if (callback) return false;
    engine::Debug::LogError("Dialogbox >> Show needs an onOptionSelected callback: no dialog is shown");
    return true;
}

void LogCannotShow(const std::string& why) {
    engine::Debug::LogError("Dialogbox >> cannot show the dialog (" + why + "): answered CANCEL");
}

// A host on its way out (the game shutting down) takes no new dialog.
engine::Behaviour* LiveHost() {
    auto* host = Shared().host.Get();
    return host && !host->gameObject()->IsDestroying() ? host : nullptr;
}

}  // namespace

struct Dialogbox::Delivery {
    OptionCallback callback;
    bool delivered = false;
};

std::string_view Name(Dialogbox::Option option) {
    switch (option) {
        case Dialogbox::Option::NONE:
            return "NONE";
        case Dialogbox::Option::OK:
            return "OK";
        case Dialogbox::Option::CANCEL:
            return "CANCEL";
    }
    return "NONE";
}

int Dialogbox::OpenCount() { return Shared().open; }
Dialogbox::Option Dialogbox::LastAnswer() { return Shared().lastAnswer; }

// ---- showing ------------------------------------------------------------------------------

void Dialogbox::Show(const std::string& message, const std::string& ok, const std::string& cancel,
                     OptionCallback onOptionSelected, const std::string& resourceName) {
    auto found = engine::Resources::LoadTemplate(resourceName);
    if (!found && resourceName != kDefaultTemplate)
        engine::Debug::LogWarning("Dialogbox >> no screen template \"" + resourceName + "\": the default \"" +
                                  kDefaultTemplate + "\" is used");
    Show(message, ok, cancel, std::move(onOptionSelected), std::move(found));
}

void Dialogbox::Show(const std::string& message, const std::string& ok, const std::string& cancel,
                     OptionCallback onOptionSelected, std::optional<engine::ObjectTemplate> dialogTemplate) {
    if (RefusedWithoutCallback(onOptionSelected)) return;
    auto* manager = LiveHost();
    if (!manager) {
        // Answered on the next frame, never inside this call: a caller that asks again on
        // CANCEL would otherwise recurse without end.
        LogCannotShow("no SDK manager");
        engine::MainThread::Post([callback = std::move(onOptionSelected)] { Report(callback, Option::CANCEL); });
        return;
    }
    manager->StartRoutine(ShowAsync(message, ok, cancel, std::move(onOptionSelected), std::move(dialogTemplate)));
}

engine::Routine Dialogbox::ShowAsync(std::string message, std::string ok, std::string cancel,
                                     OptionCallback onOptionSelected,
                                     std::optional<engine::ObjectTemplate> dialogTemplate) {
    if (RefusedWithoutCallback(onOptionSelected)) co_return;
    const engine::Ref<Dialogbox> dialog(Open(message, ok, cancel, std::move(dialogTemplate)));
    if (!dialog) {
        // As from a dialog dismissed at once, a frame later (see Show).
        co_yield nullptr;
        Report(onOptionSelected, Option::CANCEL);
        co_return;
    }
    dialog->delivery_ = std::make_shared<Delivery>(Delivery{onOptionSelected});
    const engine::WaitWhile unanswered{[dialog] { return dialog && dialog->optionSelected == Option::NONE; }};
    co_yield unanswered;
    // A dialog destroyed while it waited has answered from its destruction.
    if (!dialog) co_return;
    dialog->Deliver(dialog->optionSelected);
    co_yield nullptr;
    if (dialog) engine::GameObject::Destroy(dialog->gameObject());
}

Dialogbox* Dialogbox::Open(const std::string& message, const std::string& ok, const std::string& cancel,
                           std::optional<engine::ObjectTemplate> dialogTemplate) {
    if (!dialogTemplate) dialogTemplate = engine::Resources::LoadTemplate(kDefaultTemplate);
    auto* manager = LiveHost();
    if (!dialogTemplate || !manager) {
        LogCannotShow(!manager ? "no SDK manager"
                               : "no screen template \"Dialogbox\" in assets/templates/Dialogbox.json");
        return nullptr;
    }
    auto* root = engine::Resources::Instantiate(*dialogTemplate, manager->gameObject());
    auto* dialog = root->GetComponent<Dialogbox>();
    if (!dialog) dialog = root->AddComponent<Dialogbox>();
    if (auto* text = dialog->message.Get()) text->text = message;
    if (auto* label = dialog->ok.Get()) label->text = ok;
    if (auto* label = dialog->cancel.Get()) label->text = cancel;
    return dialog;
}

// ---- the component ------------------------------------------------------------------------

void Dialogbox::Awake() {
    ++Shared().open;
    auto& root = *gameObject();
    auto* messageObject = FindPath(root, "panel/message");
    message = messageObject ? messageObject->GetComponent<engine::Text>() : nullptr;
    auto* okObject = FindPath(root, "panel/ok");
    auto* cancelObject = FindPath(root, "panel/cancel");
    btnOk = okObject ? okObject->GetComponent<engine::Button>() : nullptr;
    btnCancel = cancelObject ? cancelObject->GetComponent<engine::Button>() : nullptr;
    ok = btnOk ? btnOk->gameObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
    cancel = btnCancel ? btnCancel->gameObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
    if (!message) engine::Debug::LogError("Dialogbox >> the template has no text at panel/message");
    if (!btnOk) engine::Debug::LogError("Dialogbox >> the template has no button at panel/ok");
    if (!btnCancel) engine::Debug::LogError("Dialogbox >> the template has no button at panel/cancel");

    const engine::Ref<Dialogbox> self(this);
    if (auto* button = btnOk.Get())
        button->onClick.Subscribe([self] {
            if (self) self->Choose(Option::OK);
        });
    if (auto* button = btnCancel.Get())
        button->onClick.Subscribe([self] {
            if (self) self->Choose(Option::CANCEL);
        });

    // The engine's modal panel keeps what lies under the dialog from the keys, and gives the
    // selection back when the dialog goes.
    auto* panel = root.GetComponent<engine::ModalPanel>();
    if (!panel) panel = root.AddComponent<engine::ModalPanel>();
    panel->onBack = nullptr;
    panel_.Reset(panel);
    auto* first = FocusTarget();
    panel->firstSelected.Reset(first);
    auto* events = engine::EventSystem::current();
    if (events && first && engine::ModalPanel::Top() == panel) events->SetSelectedGameObject(first);
}

void Dialogbox::Update() {
    if (optionSelected != Option::NONE) return;
    // A newer dialog (or panel) above this one takes the keys and the focus.
    if (auto* panel = panel_.Get(); panel && engine::ModalPanel::Top() != panel) return;
    if (engine::ModalPanel::TakeBackKey()) {
        optionSelected = Option::CANCEL;
        return;
    }
    auto* events = engine::EventSystem::current();
    if (!events) return;
    auto* selected = events->currentSelectedGameObject();
    const auto* okObject = btnOk ? btnOk->gameObject() : nullptr;
    const auto* cancelObject = btnCancel ? btnCancel->gameObject() : nullptr;
    if (selected && (selected == okObject || selected == cancelObject)) return;
    if (auto* first = FocusTarget()) events->SetSelectedGameObject(first);
}

void Dialogbox::OnDestroy() {
    --Shared().open;
    // Whoever waits hears once, also when the dialog goes before the player answered.
    Deliver(optionSelected == Option::NONE ? Option::CANCEL : optionSelected);
}

void Dialogbox::Choose(Option option) {
    // The first answer stands; presses after it change nothing.
    if (optionSelected == Option::NONE) optionSelected = option;
}

void Dialogbox::Deliver(Option answer) {
    if (!delivery_ || delivery_->delivered) return;
    delivery_->delivered = true;
    const auto callback = std::move(delivery_->callback);
    Report(callback, answer);
}

engine::GameObject* Dialogbox::FocusTarget() const {
    if (auto* button = btnOk.Get()) return button->gameObject();
    if (auto* button = btnCancel.Get()) return button->gameObject();
    return nullptr;
}

// ---- inspection ---------------------------------------------------------------------------

void Dialogbox::AttachHost(engine::Behaviour& host) {
    Shared().host.Reset(&host);
    engine::Inspector::Register(host, "Dialogbox")
        .OperationString(
            "Show",
            "Shows the in-game dialog: MESSAGE [OK CANCEL [RESOURCE]] (\"quoted words\" keep spaces); "
            "print LastAnswer",
            [](const std::string& argument) {
                const auto words = engine::Inspector::ArgumentWords(argument);
                if (words.size() != 1 && words.size() != 3 && words.size() != 4)
                    throw std::invalid_argument("Show expects MESSAGE [OK CANCEL [RESOURCE]]");
                const std::string ok = words.size() > 1 ? words[1] : "OK";
                const std::string cancel = words.size() > 1 ? words[2] : "Cancel";
                const std::string resource = words.size() > 3 ? words[3] : kDefaultTemplate;
                Show(
                    words[0], ok, cancel,
                    [](Option answer) { engine::Debug::Log("Dialogbox >> answered " + std::string(Name(answer))); },
                    resource);
            })
        .Field("LastAnswer", "The answer the last dialog reported (NONE, OK or CANCEL)",
               [] { return std::string(Name(LastAnswer())); })
        .Field("Open", "How many in-game dialogs are on screen", [] { return std::to_string(OpenCount()); });
}

}  // namespace Tarvo::Core::UI
