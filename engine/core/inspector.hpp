// The inspector: components register their operations and readable fields by name
// ("MainMenuHandler.StartGame"), so a driver script or a QA tool can play the game.
// A call or read goes to the first live component registered under the type name. Each
// entry may carry a one-line description for testers (`hexabrawl --list-operations`).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"

namespace engine {

class Inspector {
public:
    enum class CallResult { Ok, UnknownType, UnknownOperation, MissingArgument, BadArgument, UnexpectedArgument };

    class Registration {
    public:
        // Each entry may take a one-line description, right after its name.
        Registration& Operation(std::string name, std::function<void()> action) {
            return Operation(std::move(name), std::string(), std::move(action));
        }
        Registration& OperationInt(std::string name, std::function<void(int)> action) {
            return OperationInt(std::move(name), std::string(), std::move(action));
        }
        Registration& OperationString(std::string name, std::function<void(const std::string&)> action) {
            return OperationString(std::move(name), std::string(), std::move(action));
        }
        Registration& Operation(std::string name, std::string description, std::function<void()> action);
        Registration& OperationInt(std::string name, std::string description, std::function<void(int)> action);
        Registration& OperationString(std::string name, std::string description,
                                      std::function<void(const std::string&)> action);
        // Fields are read through the address of the member, so later assignments show.
        // A label is anything with a `text` string (a UI text).
        template <class Value>
        Registration& Field(std::string name, Value&& value) {
            return Field(std::move(name), std::string(), std::forward<Value>(value));
        }
        template <class Label>
        requires requires(const Label& label) {
            { label.text } -> std::convertible_to<std::string>;
        }
        Registration& Field(std::string name, std::string description, Label* const* label) {
            return Field(std::move(name), std::move(description), std::function<std::string()>([label] {
                             return *label ? std::string((*label)->text) : std::string("(none)");
                         }));
        }
        Registration& Field(std::string name, std::string description, GameObject* const* object);
        Registration& Field(std::string name, std::string description, const int* number);
        Registration& Field(std::string name, std::string description, const float* number);
        Registration& Field(std::string name, std::string description, const bool* flag);
        Registration& Field(std::string name, std::string description, const std::string* text);
        Registration& Field(std::string name, std::string description, std::function<std::string()> read);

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
    // The words of an operation's text argument, split at spaces; a word written in double
    // quotes keeps its spaces ("Quit the game?" Yes No). An unclosed quote throws
    // std::invalid_argument, which fails the call.
    static std::vector<std::string> ArgumentWords(std::string_view argument);

    // What live components publish, in registration order (a type registered twice shows twice).
    struct Member {
        enum class Kind { Operation, Field } kind;
        enum class Argument { None, Int, String } argument;  // what an operation takes
        std::string type;
        std::string name;
        std::string description;
    };
    static std::vector<Member> Members();
};

}  // namespace engine
