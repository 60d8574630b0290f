#include "engine/core/inspector.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "engine/core/app_state.hpp"

namespace engine {
namespace {

// `argument` tells which of the three functions is set; the other two are empty and must not be
// called.
struct OperationEntry {
    using Argument = Inspector::Member::Argument;
    Argument argument;
    std::function<void()> none;
    std::function<void(int)> integer;
    std::function<void(const std::string&)> text;
    std::string description;
};

struct FieldEntry {
    std::function<std::string()> read;
    std::string description;
};

// The transparent comparator `std::less<>` lets the maps be searched with a string_view without
// building a string.
struct Entry {
    std::uint64_t id;
    std::string type;
    Ref<Component> owner;
    std::map<std::string, OperationEntry, std::less<>> operations;
    std::map<std::string, FieldEntry, std::less<>> fields;
};

struct Registry {
    std::vector<Entry> entries;
    // Only grows, so an id is not reused and an old Registration cannot reach a newer entry.
    std::uint64_t lastId = 0;
};

Registry& State() { return AppState<Registry>(); }

// The pointer holds only until an entry is added or pruned, since either can move the vector's
// elements.
Entry* EntryById(std::uint64_t id) {
    for (auto& entry : State().entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Runs before the callbacks are looked up, because those may point into the owner and must not be
// called once it is gone.
void Prune() {
    std::erase_if(State().entries, [](const Entry& entry) { return !entry.owner; });
}

// Whole numbers print without a fraction: 3.0 gives "3", while 2.5 gives "2.5". The bound of 1e9
// keeps the cast to long long in range, and infinities and NaN go to the general format.
std::string FormatFloat(float value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e9f)
        return fmt::format("{}", static_cast<long long>(value));
    return fmt::format("{}", value);
}

}  // namespace

Inspector::Registration Inspector::Register(Component& owner) { return Register(owner, owner.TypeName()); }

Inspector::Registration Inspector::Register(Component& owner, std::string_view typeName) {
    Prune();
    auto& registry = State();
    registry.entries.push_back(Entry{++registry.lastId, std::string(typeName), Ref<Component>(&owner), {}, {}});
    return Registration(registry.lastId);
}

// Declares `entry` in the calling method and returns from that method if the entry has been
// pruned, so a late chained call does nothing. It expands to several statements and cannot serve
// as the body of an unbraced `if`.
#define ENTRY_OR_RETURN               \
    Entry* entry = EntryById(entry_); \
    if (!entry) return *this

Inspector::Registration& Inspector::Registration::Operation(std::string name, std::string description,
                                                            std::function<void()> action) {
    ENTRY_OR_RETURN;
    // Registering a name again on the same entry replaces the earlier operation.
    entry->operations[std::move(name)] = {
        OperationEntry::Argument::None, std::move(action), {}, {}, std::move(description)};
    return *this;
}

Inspector::Registration& Inspector::Registration::OperationInt(std::string name, std::string description,
                                                               std::function<void(int)> action) {
    ENTRY_OR_RETURN;
    entry->operations[std::move(name)] = {
        OperationEntry::Argument::Int, {}, std::move(action), {}, std::move(description)};
    return *this;
}

Inspector::Registration& Inspector::Registration::OperationString(std::string name, std::string description,
                                                                  std::function<void(const std::string&)> action) {
    ENTRY_OR_RETURN;
    entry->operations[std::move(name)] = {
        OperationEntry::Argument::String, {}, {}, std::move(action), std::move(description)};
    return *this;
}

Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description,
                                                        std::function<std::string()> read) {
    ENTRY_OR_RETURN;
    entry->fields[std::move(name)] = {std::move(read), std::move(description)};
    return *this;
}

#undef ENTRY_OR_RETURN

Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description,
                                                        GameObject* const* object) {
    // Captures the address of the component's pointer, not the object, so a later reassignment
    // shows up. That address must stay valid for as long as the entry can be read. The explicit
    // std::string in the last branch makes both outcomes strings.
    return Field(std::move(name), std::move(description), [object] {
        return *object ? ((*object)->activeSelf() ? "active" : "inactive") : std::string("(none)");
    });
}
Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description, const int* number) {
    return Field(std::move(name), std::move(description), [number] { return std::to_string(*number); });
}
Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description,
                                                        const float* number) {
    return Field(std::move(name), std::move(description), [number] { return FormatFloat(*number); });
}
Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description, const bool* flag) {
    return Field(std::move(name), std::move(description), [flag] { return std::string(*flag ? "true" : "false"); });
}
Inspector::Registration& Inspector::Registration::Field(std::string name, std::string description,
                                                        const std::string* text) {
    return Field(std::move(name), std::move(description), [text] { return *text; });
}

// Runs the operation on the first entry of the type that has it, so with several instances the
// earliest registered one answers. An argument that does not fit ends the call there; later
// instances are not tried.
Inspector::CallResult Inspector::Call(std::string_view type, std::string_view operation,
                                      const std::optional<std::string>& argument) {
    Prune();
    bool typeFound = false;
    for (auto& entry : State().entries) {
        if (entry.type != type) continue;
        typeFound = true;
        const auto it = entry.operations.find(operation);
        // Entries of one type may have different operations, so the search goes on.
        if (it == entry.operations.end()) continue;
        // Copy: the call may register or remove entries.
        const OperationEntry op = it->second;
        switch (op.argument) {
            case OperationEntry::Argument::None:
                if (argument) return CallResult::UnexpectedArgument;
                op.none();
                return CallResult::Ok;
            case OperationEntry::Argument::Int: {
                if (!argument) return CallResult::MissingArgument;
                int value = 0;
                const auto* end = argument->data() + argument->size();
                const auto [ptr, error] = std::from_chars(argument->data(), end, value);
                // The whole text must be a number that fits an int: "12" passes, while "12x" stops
                // before the end, and "", "+5" and "99999999999" fail to parse.
                if (error != std::errc{} || ptr != end) return CallResult::BadArgument;
                op.integer(value);
                return CallResult::Ok;
            }
            case OperationEntry::Argument::String:
                if (!argument) return CallResult::MissingArgument;
                op.text(*argument);
                return CallResult::Ok;
        }
    }
    return typeFound ? CallResult::UnknownOperation : CallResult::UnknownType;
}

// An unknown type and an unknown field both give nullopt; HasType tells them apart.
std::optional<std::string> Inspector::Read(std::string_view type, std::string_view field) {
    Prune();
    for (auto& entry : State().entries) {
        if (entry.type != type) continue;
        const auto it = entry.fields.find(field);
        if (it != entry.fields.end()) return it->second.read();
    }
    return std::nullopt;
}

bool Inspector::HasType(std::string_view type) {
    Prune();
    for (const auto& entry : State().entries)
        if (entry.type == type) return true;
    return false;
}

// Lists members per instance, so two components of one type appear twice. Within an entry,
// operations come before fields, each sorted by name through the map.
std::vector<Inspector::Member> Inspector::Members() {
    Prune();
    std::vector<Member> members;
    for (const auto& entry : State().entries) {
        for (const auto& [name, op] : entry.operations)
            members.push_back({Member::Kind::Operation, op.argument, entry.type, name, op.description});
        for (const auto& [name, field] : entry.fields)
            members.push_back({Member::Kind::Field, Member::Argument::None, entry.type, name, field.description});
    }
    return members;
}

std::vector<std::string> Inspector::ArgumentWords(std::string_view argument) {
    std::vector<std::string> words;
    std::size_t at = 0;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (at < argument.size()) {
        if (isSpace(argument[at])) {
            ++at;
            continue;
        }
        if (argument[at] == '"') {
            const auto close = argument.find('"', at + 1);
            if (close == std::string_view::npos) throw std::invalid_argument("a quoted word has no closing quote");
            words.emplace_back(argument.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        const auto start = at;
        while (at < argument.size() && !isSpace(argument[at])) ++at;
        words.emplace_back(argument.substr(start, at - start));
    }
    return words;
}

}  // namespace engine
