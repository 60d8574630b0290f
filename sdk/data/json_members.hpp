// Reading JSON objects into records the way the SDK's JSON client does: keys match members
// by name without regard to case, keys the record lacks are ignored, members the object
// lacks keep their defaults. A record lists its members once:
//     struct Answer { int count = 0; std::string name; TARVO_JSON_MEMBERS(Answer, count, name) };
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Tarvo::Core::DataManagement::detail {

const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name);
void RequireObject(const nlohmann::json& value, std::string_view record);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Member>
void ReadMember(const nlohmann::json& object, std::string_view name, Member& member) {
    const nlohmann::json* value = FindMember(object, name);
    if (!value) return;
    if (value->is_null()) {
        if constexpr (IsOptional<Member>::value) member.reset();
        return;
    }
    if constexpr (IsOptional<Member>::value)
        member = value->template get<typename Member::value_type>();
    else
        value->get_to(member);
}

}  // namespace Tarvo::Core::DataManagement::detail

#define TARVO_JSON_READ_MEMBER(member) \
    ::Tarvo::Core::DataManagement::detail::ReadMember(tarvo_json, #member, tarvo_record.member);

#define TARVO_JSON_MEMBERS(Type, ...)                                                  \
    friend void from_json(const nlohmann::json& tarvo_json, Type& tarvo_record) {      \
        ::Tarvo::Core::DataManagement::detail::RequireObject(tarvo_json, #Type);       \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TARVO_JSON_READ_MEMBER, __VA_ARGS__)) \
    }
