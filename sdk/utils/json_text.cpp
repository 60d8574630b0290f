#include "sdk/utils/json_text.hpp"

#include <string>

#include "engine/assets/bounded_json.hpp"
#include "engine/core/log.hpp"

namespace Tarvo::Core::Utils {

std::optional<nlohmann::json> ParseJsonText(std::string_view text, std::string_view source) {
    std::string problem;
    auto node = engine::ParseBoundedJson(text, &problem);
    if (!node.is_discarded()) return node;
    engine::Debug::LogError("The value of \"" + std::string(source) + "\" is " + problem);
    return std::nullopt;
}

}  // namespace Tarvo::Core::Utils
