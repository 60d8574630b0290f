#include "backend/request_fields.hpp"

#include <cctype>

namespace backend {

bool IsPackageIdentifier(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool IsKnownPlatform(std::string_view name) {
    for (const auto platform : kPlatformNames)
        if (name == platform) return true;
    return false;
}

std::string MediaType(std::string_view contentType) {
    std::string type(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

std::string Masked(const std::optional<std::string>& value) {
    if (!value || value->empty()) return "";
    if (value->size() <= 4) return "****";
    return "****" + value->substr(value->size() - 4);
}

}  // namespace backend
