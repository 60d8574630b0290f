// The in-game two-button question: a modal dialog built from a screen template under the
// SDK manager's canvas, answered by OK, Cancel or the back key (Escape), reported once
// through a callback and removed a frame later. Focus stays on its two buttons, and only
// the newest of several open dialogs takes focus and the back key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/resources.hpp"
#include "engine/core/behaviour.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Button;
class ModalPanel;
class Text;
}  // namespace engine

namespace Tarvo::Core::UI {

class Dialogbox final : public engine::Behaviour {
    ENGINE_COMPONENT("Dialogbox")
public:
    enum class Option : std::int32_t { NONE = 0, OK = 1, CANCEL = 2 };
    friend std::string_view Name(Option option);
    using OptionCallback = std::function<void(Option)>;

    // The screen template used when none is given: "panel/message", "panel/ok" and
    // "panel/cancel" under its root (assets/templates/Dialogbox.json).
    static constexpr const char* kDefaultTemplate = "Dialogbox";

    // Shows the dialog as a routine on the SDK manager and returns at once. `resourceName`
    // names the screen template; one that is not a screen template falls back to the default.
    static void Show(const std::string& message, const std::string& ok, const std::string& cancel,
                     OptionCallback onOptionSelected, const std::string& resourceName);
    // The same with the template given (none: the default).
    static void Show(const std::string& message, const std::string& ok, const std::string& cancel,
                     OptionCallback onOptionSelected, std::optional<engine::ObjectTemplate> dialogTemplate);
    // The dialog's routine, for callers that wait for the answer in their own routine.
    // `onOptionSelected` is called exactly once, with OK or CANCEL; without one nothing is
    // shown and an error is logged. When no template or no manager can be had, the error is
    // logged and the answer is CANCEL, on the next frame (never inside the call, so a caller
    // that asks again on CANCEL does not recurse).
    static engine::Routine ShowAsync(std::string message, std::string ok, std::string cancel,
                                     OptionCallback onOptionSelected,
                                     std::optional<engine::ObjectTemplate> dialogTemplate);

    // Dialogs on screen now, answered or not, until each is removed.
    static int OpenCount();
    // The answer reported last by any dialog; NONE before the first.
    static Option LastAnswer();
    // The SDK's manager hosts the dialogs (their routines run on it, they sit under its object)
    // and publishes "Dialogbox.Show", "Dialogbox.LastAnswer" and "Dialogbox.Open". Without a
    // host, Show answers CANCEL.
    static void AttachHost(engine::Behaviour& host);

    engine::Ref<engine::Text> message;
    engine::Ref<engine::Text> ok;      // none when the OK button has no label
    engine::Ref<engine::Text> cancel;  // none when the Cancel button has no label
    Option optionSelected = Option::NONE;
    engine::Ref<engine::Button> btnOk;
    engine::Ref<engine::Button> btnCancel;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Delivery;
    static Dialogbox* Open(const std::string& message, const std::string& ok, const std::string& cancel,
                           std::optional<engine::ObjectTemplate> dialogTemplate);
    void Choose(Option option);
    // Reports `answer` through the callback unless it has been reported already.
    void Deliver(Option answer);
    engine::GameObject* FocusTarget() const;

    std::shared_ptr<Delivery> delivery_;
    engine::Ref<engine::ModalPanel> panel_;
};

}  // namespace Tarvo::Core::UI
