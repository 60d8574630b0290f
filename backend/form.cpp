#include "backend/form.hpp"

#include <algorithm>

namespace backend {
namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    // Marks a character that is no hex digit; Decode tests for a negative value.
    return -1;
}

std::optional<std::string> Decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    // Runs of plain characters, most of a form, are found with memchr and copied whole.
    std::size_t plus = text.find('+'), percent = text.find('%');
    for (std::size_t i = 0; i < text.size();) {
        if (plus < i) plus = text.find('+', i);
        if (percent < i) percent = text.find('%', i);
        const std::size_t special = std::min({plus, percent, text.size()});
        decoded.append(text.substr(i, special - i));
        i = special;
        if (i == text.size()) break;
        if (text[i] == '+') {
            decoded += ' ';
            ++i;
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return decoded;
}

}  // namespace

std::optional<Form> ParseForm(std::string_view text) {
    Form form;
    form.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '&')) + 1);
    while (!text.empty()) {
        const auto end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        auto name = Decode(pair.substr(0, equals));
        auto value = Decode(equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        form.emplace_back(std::move(*name), std::move(*value));
    }
    return form;
}

// With repeated names the first one wins.
std::optional<std::string> FieldOf(const Form& form, std::string_view name) {
    for (const auto& [field, value] : form)
        if (field == name) return value;
    return std::nullopt;
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
    const auto form = ParseForm(query);
    // A bad escape in another field also leaves the wanted one unanswered.
    if (!form) return std::nullopt;
    return FieldOf(*form, name);
}

}  // namespace backend
