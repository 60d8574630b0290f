/*
 * Finds a record's member in a JSON object by name, and rejects a value that is not an object
 * before its members are read.
 */
#include "sdk/data/json_members.hpp"

#include <strings.h>

#include <string>

namespace Tarvo::Core::DataManagement::detail {

const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name) {
    // An exact match wins over one that differs only in case.
    if (const auto exact = object.find(std::string(name)); exact != object.end()) return &*exact;
    // Takes the first match in the object's own order: with sorted keys "COUNT" and "Count", the
    // name "count" finds "COUNT".
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return &*it;
    }
    return nullptr;
}

// Without this check a null or an empty array would pass as an object with no members and leave
// the record at its defaults.
void RequireObject(const nlohmann::json& value, std::string_view record) {
    if (!value.is_object())
        throw std::runtime_error("expected a JSON object for " + std::string(record) + ", got " + value.type_name());
}

}  // namespace Tarvo::Core::DataManagement::detail
