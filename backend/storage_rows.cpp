#include "backend/storage_rows.hpp"

#include <nlohmann/json.hpp>

namespace backend::storage_rows {

std::string FieldsText(const std::vector<std::string>& fields) {
    return nlohmann::json(fields).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
