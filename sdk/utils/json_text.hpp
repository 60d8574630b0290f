// JSON text to a parsed node for the SDK's readers: none, with a logged error naming where
// the text came from, when it is not JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace Tarvo::Core::Utils {

std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string_view source);

}  // namespace Tarvo::Core::Utils
