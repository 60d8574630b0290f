#include "backend/storage_rows.hpp"

#include <nlohmann/json.hpp>

namespace backend::storage_rows {

std::string FieldsText(const std::vector<std::string>& fields) {
    // Field names are nearly always plain printable ASCII, which JSON takes as it is; anything
    // else (escapes, bytes that are not UTF-8) is the JSON library's to write.
    std::size_t size = 2;
    for (const auto& field : fields) {
        for (const char c : field)
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
                return nlohmann::json(fields).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        size += field.size() + 3;
    }
    std::string text;
    text.reserve(size);
    text += '[';
    for (const auto& field : fields) {
        if (text.size() > 1) text += ',';
        text.append(1, '"').append(field).append(1, '"');
    }
    text += ']';
    return text;
}

std::vector<std::string> FieldsFromText(const std::string& text) {
    std::vector<std::string> fields;
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_array())
        for (const auto& field : parsed)
            if (field.is_string()) fields.push_back(field.get<std::string>());
    return fields;
}

}  // namespace backend::storage_rows
