// URL-encoded forms (application/x-www-form-urlencoded): fields in order, repeated names kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

using Form = std::vector<std::pair<std::string, std::string>>;

// None when the text is not a well-formed form (a bad percent escape).
std::optional<Form> ParseForm(std::string_view text);
// The first value under `name`, if any.
std::optional<std::string> FieldOf(const Form& form, std::string_view name);
// The value of `name` in a query string ("op=init&x=1"); none when absent or malformed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

}  // namespace backend
