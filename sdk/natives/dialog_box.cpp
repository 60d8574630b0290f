#include "sdk/natives/dialog_box.hpp"

#include <memory>
#include <stdexcept>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/java/java_bridge.hpp"

namespace Tarvo::Core::Natives::Android {

DialogBoxCallbackListener::DialogBoxCallbackListener() : Proxy(kInterfaceName) {
    Implement("OnButtonClicked", [this](const engine::java::Arguments& arguments) {
        // A Java null joins the line as nothing, as string concatenation on the other side would.
        const bool named = !arguments.empty() && !arguments[0].IsNull();
        OnButtonClicked(named ? arguments[0].AsString() : std::string());
        return engine::java::Value();
    });
}

void DialogBoxCallbackListener::OnButtonClicked(const std::string& name) { engine::Debug::Log("Hi From Java " + name); }

void DialogBox::Show(const std::string& message, const std::string& yes, const std::string& no) {
    // The class handle lives for this call only, failing or not.
    const engine::java::JavaClass dialog(kClassName);
    dialog.CallStatic("ShowDialogBox", std::make_shared<DialogBoxCallbackListener>(), message, yes, no);
}

void DialogBox::RegisterWithInspector(engine::Component& owner) {
    engine::Inspector::Register(owner, "DialogBox")
        .OperationString("Show",
                         "Shows the platform's dialog: MESSAGE YES NO (\"quoted words\" keep spaces); the answer is "
                         "logged as \"Hi From Java NAME\"",
                         [](const std::string& argument) {
                             const auto words = engine::Inspector::ArgumentWords(argument);
                             if (words.size() != 3) throw std::invalid_argument("Show expects MESSAGE YES NO");
                             Show(words[0], words[1], words[2]);
                         });
}

}  // namespace Tarvo::Core::Natives::Android
