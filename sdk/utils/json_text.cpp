#include "sdk/utils/json_text.hpp"

#include <string>

#include "engine/core/log.hpp"

namespace Tarvo::Core::Utils {

std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string_view source) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {  // a syntax error, or a number past any type
        engine::Debug::LogError("The value of \"" + std::string(source) + "\" is not valid JSON: " + error.what());
        return std::nullopt;
    }
}

}  // namespace Tarvo::Core::Utils
