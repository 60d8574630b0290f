// The inspector: components register their operations and readable fields by name
// ("MainMenuHandler.StartGame"), so a driver script or a QA tool can play the game.
// A call or read goes to the first live component registered under the type name.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"

namespace engine {

class Inspector {
public:
    enum class CallResult { Ok, UnknownType, UnknownOperation, MissingArgument, BadArgument, UnexpectedArgument };

    class Registration {
    public:
        Registration& Operation(std::string name, std::function<void()> action);
        Registration& OperationInt(std::string name, std::function<void(int)> action);
        Registration& OperationString(std::string name, std::function<void(const std::string&)> action);
        // Fields are read through the address of the member, so later assignments show.
        // A label is anything with a `text` string (a UI text).
        template <class Label>
        requires requires(const Label& label) {
            { label.text } -> std::convertible_to<std::string>;
        }
        Registration& Field(std::string name, Label* const* label) {
            return Field(std::move(name), std::function<std::string()>([label] {
                             return *label ? std::string((*label)->text) : std::string("(none)");
                         }));
        }
        Registration& Field(std::string name, GameObject* const* object);
        Registration& Field(std::string name, const int* number);
        Registration& Field(std::string name, const float* number);
        Registration& Field(std::string name, const bool* flag);
        Registration& Field(std::string name, const std::string* text);
        Registration& Field(std::string name, std::function<std::string()> read);

    private:
        friend class Inspector;
        Registration(std::uint64_t entry) : entry_(entry) {}
        std::uint64_t entry_;
    };

    // Registers under the component's own type name, or under `typeName` (for class-wide
    // values that a component publishes on behalf of a static class).
    static Registration Register(Component& owner);
    static Registration Register(Component& owner, std::string_view typeName);

    static CallResult Call(std::string_view type, std::string_view operation,
                           const std::optional<std::string>& argument);
    // The printed value of a field; none when no live component has it.
    static std::optional<std::string> Read(std::string_view type, std::string_view field);
    static bool HasType(std::string_view type);
};

}  // namespace engine
