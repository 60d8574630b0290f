// The platform's own two-button dialog, shown by the maker's native Android library through
// the Java bridge. The game learns nothing of the answer: the library tells the listener,
// on a thread of its own, and the listener only writes it to the log.
#pragma once

#include <string>

#include "engine/java/java_value.hpp"

namespace engine {
class Component;
}

namespace Tarvo::Core::Natives::Android {

// Implements com.quillfen.tarvo.androidlib.DialogBoxCallbackListener: "OnButtonClicked"(name)
// logs "Hi From Java NAME". Called on the library's thread; the log is safe from any thread.
class DialogBoxCallbackListener final : public engine::java::Proxy {
public:
    static constexpr const char* kInterfaceName = "com.quillfen.tarvo.androidlib.DialogBoxCallbackListener";
    DialogBoxCallbackListener();
    void OnButtonClicked(const std::string& name);
};

class DialogBox {
public:
    static constexpr const char* kClassName = "com.quillfen.tarvo.androidlib.DialogBox";

    // Calls the static "ShowDialogBox"(listener, message, yes, no). A failure of the bridge
    // (off Android: no such class) reaches the caller as an engine::java::JavaException.
    static void Show(const std::string& message, const std::string& yes, const std::string& no);

    // Publishes "DialogBox.Show MESSAGE YES NO".
    static void RegisterWithInspector(engine::Component& owner);
};

}  // namespace Tarvo::Core::Natives::Android
