// JSON that comes from outside the program (a file a player or tester names, a server's
// answer, a stored copy of one): a document nested past a limit is refused as it is read,
// since writing, copying or comparing one recurses once per level, and a deep enough one
// overflows the stack. Brings in the JSON library: include it only where JSON is parsed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kJsonDepthLimit = 64;

// The document; a discarded value (is_discarded()) when `text` is not JSON or nests arrays and
// objects deeper than `depthLimit`, with the reason in `problem` when one is given, worded to
// follow "is" ("not valid JSON", "nested deeper than 64 levels").
nlohmann::json ParseBoundedJson(std::string_view text, std::string* problem = nullptr,
                                int depthLimit = kJsonDepthLimit);

}  // namespace engine
