// The studio's documents as the console edits them: checked before anything is stored, and
// an advertising document's "version" moved on when its body changes, so that games store
// the new one instead of keeping their copy.
#pragma once

#include <optional>
#include <string>

#include "backend/storage.hpp"

namespace backend::console {

// Why `text` cannot be stored as the studio's document of `kind`, or none when it can.
std::optional<std::string> DocumentProblem(ConfigKind kind, const std::string& text);

// The advertising document to store for `submitted` (already checked): when what games would
// receive changes apart from "version" and the editor left "version" as it was, the version
// is the previous one plus one. `builtIn` is what games receive with no studio document;
// `stored` the studio's document so far.
std::string WithVersionBumped(const std::string& builtIn, const std::optional<std::string>& stored,
                              const std::string& submitted);

}  // namespace backend::console
