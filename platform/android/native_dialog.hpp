// The library's dialog as the player sees it: a card over everything the game draws, with
// the message and a button for each answer. Pressing one (a click, Return on the focused
// button, or Back for the "no" button) tells the listener on the library's thread and
// closes the card; the game's frames go on meanwhile.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/java/java_value.hpp"

namespace platform::android {

class NativeDialog final : public engine::Behaviour {
    ENGINE_COMPONENT("NativeDialog")
public:
    // Builds the card; main thread only, like every call through the bridge.
    static NativeDialog* Open(engine::java::ObjectPtr listener, const std::string& message, const std::string& yes,
                              const std::string& no);
    // The dialog in front: the one opened last that is still open.
    static NativeDialog* Front();

    const std::string& yes() const { return yes_; }
    const std::string& no() const { return no_; }
    // Presses the button labelled `name`; false when the card has no such button.
    bool Press(const std::string& name);

protected:
    void OnDestroy() override;

private:
    void Answer(const std::string& name);

    engine::java::ObjectPtr listener_;
    std::string yes_;
    std::string no_;
    bool answered_ = false;
};

}  // namespace platform::android
