// JSON the backend reads from outside (request fields, operators' files, stored documents),
// checked against a nesting limit before anything recursive touches it: a document nested
// tens of thousands deep would otherwise overflow the stack where it is written or merged.
// Include it only from the backend's sources: it brings in the JSON library.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

inline constexpr std::size_t kJsonDepthLimit = 64;

// Why `text` is not a JSON document within `depthLimit` levels of arrays and objects (the
// text names the limit), or none when it is. Reads the text once without building it.
std::optional<std::string> JsonProblem(std::string_view text, std::size_t depthLimit = kJsonDepthLimit);

struct LimitedJson {
    std::optional<nlohmann::json> document;  // none when `problem` says why
    std::string problem;
};
LimitedJson ParseLimitedJson(std::string_view text, std::size_t depthLimit = kJsonDepthLimit);

}  // namespace backend
