// DialogBox: the native two-button dialog. Nothing is drawn; the dialog stays open until
// the player's answer comes through NativeLibrary::PressDialogButton.
#include <memory>

#include "engine/core/log.hpp"
#include "platform/android/library_state.hpp"

namespace platform::android {

// Registers the one call that opens a dialog. It logs the three texts and queues the listener at
// the back, while PressDialogButton takes from the front, so dialogs are answered in the order
// they opened.
void RegisterDialogBoxClass() {
    namespace types = engine::java::types;
    auto dialog = std::make_shared<engine::java::ClassDefinition>(kDialogBoxClass);
    RecordedStatic(*dialog, "ShowDialogBox",
                   {types::Object(kDialogListener), types::String(), types::String(), types::String()}, types::Void(),
                   [](const engine::java::Arguments& arguments) {
                       engine::Debug::Log("DialogBox: \"" + arguments[1].AsString() + "\" [" + arguments[2].AsString() +
                                          "] [" + arguments[3].AsString() + "]");
                       auto& library = Library();
                       // RecordedStatic has released this same lock before the body runs; a
                       // std::mutex must not be locked twice by one thread.
                       std::lock_guard lock(library.lock);
                       // A null listener still takes its place: the dialog counts as open and can
                       // be pressed, but its answer reaches nobody.
                       library.openDialogs.push_back(arguments[0].IsNull() ? nullptr : arguments[0].AsObject());
                       return engine::java::Value();
                   });
    engine::java::ClassRegistry::Register(std::move(dialog));
}

}  // namespace platform::android
